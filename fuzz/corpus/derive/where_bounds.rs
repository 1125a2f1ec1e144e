#[derive(Error, Debug)]
#[error("{inner} then {0}", inner = self.1)]
pub struct Chain<S, const N: usize>(S, [u8; N], #[backtrace] std::backtrace::Backtrace)
where
    S: for<'x> Fn(&'x str) -> Result<(), Box<dyn std::error::Error>>,
    [u8; N]: Sized;
