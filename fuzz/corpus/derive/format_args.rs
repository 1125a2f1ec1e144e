#[derive(Error, Debug)]
#[error("{} of {limit} ({:.1}%) used by {name:>width$}", .used, .used as f64 * 100.0 / *.limit as f64, width = 8)]
pub struct QuotaError {
    used: u64,
    limit: u64,
    name: String,
}
