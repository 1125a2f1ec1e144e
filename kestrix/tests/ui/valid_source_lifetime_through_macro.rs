use kestrix::Error;

// A borrowed source passed as `$t:ty` is caught as if written out.
macro_rules! error_type {
    ($t:ty) => {
        #[derive(Debug, Error)]
        #[error("e")]
        pub struct E<'a>(#[source] $t);
    };
}

error_type!(&'a std::io::Error);
