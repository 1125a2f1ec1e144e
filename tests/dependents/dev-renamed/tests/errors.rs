use test_errs::Error;

include!("../../errors.rs");
