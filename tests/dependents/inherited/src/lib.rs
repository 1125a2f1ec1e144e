//! kestrix renamed in the workspace's `[workspace.dependencies]` and
//! inherited with `workspace = true`.

use inherited_errs::Error;

include!("../../errors.rs");
