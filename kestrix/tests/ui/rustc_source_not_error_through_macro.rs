use kestrix::Error;

#[derive(Debug)]
pub struct Opaque;

// Written by the macro's caller, the attribute still takes rustc's complaint
// about a source that is not an error.
macro_rules! wrap {
    ($(#[$m:meta])* $name:ident ( $( $(#[$fm:meta])* $ty:ty ),* )) => {
        #[derive(Debug, Error)]
        $(#[$m])*
        pub struct $name($( $(#[$fm])* pub $ty ),*);
    };
}

wrap!(#[error("e")] E(#[source] Opaque));
