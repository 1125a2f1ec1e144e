use kestrix::Error;

// A format argument is the caller's own expression, kept as written: its
// `self` is the caller's, not that of the `fmt` the derive in the macro body
// generates. The `.code` shorthand is the derive's and works from either side.
macro_rules! coded {
    ($name:ident, $($args:tt)*) => {
        #[derive(Debug, Error)]
        #[error("code {}", $($args)*)]
        pub struct $name {
            pub code: u32,
        }
    };
}

coded!(Shorthand, .code);
coded!(WithSelf, self.code);
