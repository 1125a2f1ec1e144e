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

// Items built by a macro whose caller writes the attributes, names and types
// (as fragments, or the whole item as token trees); the derive is the
// macro's own.
#[allow(unused_macros)]
macro_rules! meta_struct {
    ($(#[$m:meta])* $name:ident ( $( $(#[$fm:meta])* $ty:ty ),* )) => {
        #[derive(Error, Debug)]
        $(#[$m])*
        struct $name($( $(#[$fm])* $ty ),*);
    };
    ($(#[$m:meta])* $name:ident { $( $(#[$fm:meta])* $field:ident: $ty:ty ),* }) => {
        #[derive(Error, Debug)]
        $(#[$m])*
        struct $name { $( $(#[$fm])* $field: $ty ),* }
    };
}

#[allow(unused_macros)]
macro_rules! meta_enum {
    ($(#[$m:meta])* $name:ident {
        $( $(#[$vm:meta])* $variant:ident
            $(( $( $(#[$fm:meta])* $ty:ty ),* ))?
            $({ $( $(#[$nm:meta])* $field:ident: $nty:ty ),* })?
        ),* $(,)?
    }) => {
        #[derive(Error, Debug)]
        $(#[$m])*
        enum $name {
            $( $(#[$vm])* $variant
                $(( $( $(#[$fm])* $ty ),* ))?
                $({ $( $(#[$nm])* $field: $nty ),* })?
            ),*
        }
    };
}

// The whole item handed in as token trees; only the derive is the macro's.
#[allow(unused_macros)]
macro_rules! tt_item {
    ($($item:tt)*) => {
        #[derive(Error, Debug)]
        $($item)*
    };
}
