use kestrix::Error;

// A type passed as `$t:ty` compares equal to the same type written out.
macro_rules! error_enum {
    ($t:ty) => {
        #[derive(Debug, Error)]
        pub enum E {
            #[error("a")]
            A(#[from] std::io::Error),
            #[error("b")]
            B(#[from] $t),
        }
    };
}

error_enum!(std::io::Error);
