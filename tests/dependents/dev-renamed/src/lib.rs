//! kestrix only for the tests, renamed in `[dev-dependencies]`.
