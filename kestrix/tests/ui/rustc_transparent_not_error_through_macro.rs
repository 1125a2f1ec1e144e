use kestrix::Error;

#[derive(Debug)]
pub struct Opaque;

impl std::fmt::Display for Opaque {
    fn fmt(&self, f: &mut std::fmt::Formatter) -> std::fmt::Result {
        f.write_str("opaque")
    }
}

// Written by the macro's caller, `transparent` still takes rustc's complaint
// about an inner value that is not an error.
macro_rules! item {
    ($($item:tt)*) => {
        #[derive(Debug, Error)]
        $($item)*
    };
}

item! {
    pub enum E {
        #[error(transparent)]
        Inner(Opaque),
    }
}
