use crate::error::{Error, Request};

/// Hands a `provide` request on to a source error, so a backtrace captured
/// further down the chain reaches the caller.
pub trait KestrixProvide: Sealed {
    fn kestrix_provide<'a>(&'a self, request: &mut Request<'a>);
}

impl<T: Error + ?Sized> KestrixProvide for T {
    #[inline]
    fn kestrix_provide<'a>(&'a self, request: &mut Request<'a>) {
        self.provide(request);
    }
}

pub trait Sealed {}

impl<T: Error + ?Sized> Sealed for T {}
