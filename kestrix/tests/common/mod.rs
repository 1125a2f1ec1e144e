//! Helpers shared by the behaviour tests.

use std::error::Error;

/// The messages of an error and of every source below it, outermost first.
pub fn chain(error: &dyn Error) -> Vec<String> {
    let mut messages = vec![error.to_string()];
    let mut next = error.source();
    while let Some(e) = next {
        messages.push(e.to_string());
        next = e.source();
    }
    messages
}
