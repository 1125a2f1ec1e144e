use kestrix::Error;

// Fields typed through `$t:ty` arrive wrapped in invisible groups; the error
// still lands on the attribute inside the macro.
macro_rules! error_type {
    ($name:ident, $t:ty) => {
        #[derive(Debug, Error)]
        #[error("e")]
        pub struct $name(#[from] pub $t, pub $t);
    };
}

error_type!(E, std::io::Error);
