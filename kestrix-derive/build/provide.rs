// Tells the derive whether the compiler offers `Error::provide` (the generic
// member access API that backtraces are handed out through), as the
// compile-time variable `KESTRIX_PROVIDE`, `1` or `0`.
//
// Only a compiler that accepts unstable features (a nightly, or one told so
// by `RUSTC_BOOTSTRAP`) reports the configuration options that are still
// unstable, and cargo passes the host's on to this script: so the answer is
// there without running anything. `relocation_model` is such an option on
// every target, and appeared with the shape of the API the runtime crate
// uses.

use std::env;

pub fn tell_provide() {
    let provide = env::var_os("CARGO_CFG_RELOCATION_MODEL").is_some();
    println!(
        "cargo:rustc-env=KESTRIX_PROVIDE={}",
        if provide { "1" } else { "0" }
    );
}
