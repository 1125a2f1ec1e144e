/// Errors of the configuration loader.
#[derive(Error, Debug, Clone, PartialEq)]
#[error("config error: {0}")]
#[non_exhaustive]
pub enum ConfigError {
    #[doc = "missing key"]
    Missing(&'static str),
    #[error("bad value {value} for {key}")]
    Bad { key: String, value: i64 },
    Unit = 3,
}
