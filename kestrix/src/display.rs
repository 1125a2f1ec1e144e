use core::fmt::Display;
#[cfg(feature = "std")]
use std::path::{self, Path, PathBuf};

/// Gives the value that a bare `{field}` placeholder prints.
///
/// The generated code calls `field.as_display()` on a `&T` bound by a
/// pattern. Method lookup tries `T` itself first (the path impls below, with
/// the `std` feature) and only then `&T` (the impl for every `Display` type),
/// so paths print through `display()` while everything else prints as it is.
pub trait AsDisplay<'a>: Sealed {
    type Target: Display;

    fn as_display(&'a self) -> Self::Target;
}

impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
    type Target = &'a T;

    #[inline]
    fn as_display(&'a self) -> &'a T {
        self
    }
}

#[cfg(feature = "std")]
impl<'a> AsDisplay<'a> for Path {
    type Target = path::Display<'a>;

    #[inline]
    fn as_display(&'a self) -> path::Display<'a> {
        self.display()
    }
}

#[cfg(feature = "std")]
impl<'a> AsDisplay<'a> for PathBuf {
    type Target = path::Display<'a>;

    #[inline]
    fn as_display(&'a self) -> path::Display<'a> {
        self.display()
    }
}

pub trait Sealed {}

impl<T: Display + ?Sized> Sealed for &T {}
#[cfg(feature = "std")]
impl Sealed for Path {}
#[cfg(feature = "std")]
impl Sealed for PathBuf {}
