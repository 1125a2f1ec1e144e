//! A `no_std` library deriving its errors: kestrix without its `std`
//! feature, and `core` under the name the generated code gives `std`.
#![no_std]

extern crate core as std;

use kestrix::Error;

#[derive(Error, Debug)]
#[error("sensor {id} out of range: {value:#x}")]
pub struct OutOfRange {
    pub id: u8,
    pub value: u32,
}

#[derive(Error, Debug)]
pub enum DeviceError<E: core::fmt::Debug + core::fmt::Display + 'static> {
    #[error("bus fault on {0}")]
    Bus(&'static str),
    #[error("reading {}", .0.id)]
    Reading(#[from] OutOfRange),
    #[error("driver")]
    Driver {
        #[source]
        inner: Driver<E>,
    },
    #[error(transparent)]
    Transparent(Driver<E>),
}

#[derive(Error, Debug)]
#[error("driver said {0}")]
pub struct Driver<E: core::fmt::Debug + core::fmt::Display + 'static>(pub E);
