use crate::error::Error;
use core::panic::UnwindSafe;

/// Views a source field as `&dyn Error`, whether the field holds a concrete
/// error or an unsized trait object behind a box (reached through deref).
pub trait AsDynError<'a>: Sealed {
    fn as_dyn_error(&self) -> &(dyn Error + 'a);
}

impl<'a, T: Error + 'a> AsDynError<'a> for T {
    #[inline]
    fn as_dyn_error(&self) -> &(dyn Error + 'a) {
        self
    }
}

// Trait objects are unsized, so the blanket impl above misses them; every
// auto-trait combination is a distinct type and needs its own impl.
macro_rules! dyn_error_impls {
    ($($obj:ty),* $(,)?) => {$(
        impl<'a> AsDynError<'a> for $obj {
            #[inline]
            fn as_dyn_error(&self) -> &(dyn Error + 'a) {
                self
            }
        }

        impl<'a> Sealed for $obj {}
    )*};
}

dyn_error_impls! {
    dyn Error + 'a,
    dyn Error + Send + 'a,
    dyn Error + Sync + 'a,
    dyn Error + Send + Sync + 'a,
    dyn Error + UnwindSafe + 'a,
    dyn Error + Send + UnwindSafe + 'a,
    dyn Error + Sync + UnwindSafe + 'a,
    dyn Error + Send + Sync + UnwindSafe + 'a,
}

pub trait Sealed {}

impl<T: Error> Sealed for T {}
