use kestrix::Error;

// The derive lets a trait object's lifetime through; the compiler then asks
// for `'static`.
#[derive(Debug, Error)]
#[error("e")]
pub struct E<'a> {
    #[source]
    pub cause: Box<dyn std::error::Error + 'a>,
}
