// The no_std crate's errors, seen from a test, which has std.

use kestrix_no_std::{DeviceError, Driver, OutOfRange};
use std::error::Error as _;

#[test]
fn no_std_errors_behave() {
    let e = OutOfRange { id: 3, value: 255 };
    assert_eq!(e.to_string(), "sensor 3 out of range: 0xff");
    let e: DeviceError<u8> = e.into();
    assert_eq!(e.to_string(), "reading 3");
    assert_eq!(
        e.source().unwrap().to_string(),
        "sensor 3 out of range: 0xff"
    );
    let e = DeviceError::Driver { inner: Driver(9u8) };
    assert_eq!(e.source().unwrap().to_string(), "driver said 9");
    let e: DeviceError<u8> = DeviceError::Transparent(Driver(4));
    assert_eq!(e.to_string(), "driver said 4");
    assert_eq!(
        DeviceError::<u8>::Bus("i2c").to_string(),
        "bus fault on i2c"
    );
}
