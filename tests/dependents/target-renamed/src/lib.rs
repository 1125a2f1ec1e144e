//! kestrix renamed in a target-specific dependency table.

use os_errs::Error;

include!("../../errors.rs");
