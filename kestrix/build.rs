// Decides whether the crate offers `provide` forwarding, which needs the
// generic member access API (`std::error::Request`, `Error::provide`) that
// only nightly compilers have, in the shape they have had since 1.73. When
// the compiler in use allows unstable features and is recent enough, the
// crate is built with `--cfg kestrix_provide`.
//
// Asking `rustc -V` compiles nothing, so this script stays off the clean
// build's critical path, which an actual probe compile was on.

use std::env;
use std::process::Command;

/// The first nightly whose member access API is the one kestrix uses.
const FIRST_MINOR_WITH_REQUEST: u32 = 73;
/// The first cargo that knows `rustc-check-cfg`; older ones warn on it.
const FIRST_MINOR_WITH_CHECK_CFG: u32 = 80;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");

    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = match Command::new(rustc).arg("-V").output() {
        Ok(output) => String::from_utf8_lossy(&output.stdout).into_owned(),
        Err(_) => return,
    };
    // "rustc 1.96.0-nightly (abcdef012 2026-12-01)"
    let release = version.split_whitespace().nth(1).unwrap_or_default();
    let minor = release
        .split('.')
        .nth(1)
        .and_then(|m| m.parse::<u32>().ok())
        .unwrap_or(0);

    if minor >= FIRST_MINOR_WITH_CHECK_CFG {
        println!("cargo:rustc-check-cfg=cfg(kestrix_provide)");
    }
    if minor >= FIRST_MINOR_WITH_REQUEST && allows_unstable(release) && allows_member_access() {
        println!("cargo:rustc-cfg=kestrix_provide");
    }
}

/// Whether this compiler accepts `#![feature]`: a nightly or dev build, or
/// any build told so by `RUSTC_BOOTSTRAP` (`1`, or a list naming kestrix).
fn allows_unstable(release: &str) -> bool {
    match env::var("RUSTC_BOOTSTRAP") {
        Ok(v) if v == "-1" => false,
        Ok(v) if v == "1" || v.split(',').any(|c| c == "kestrix") => true,
        _ => release.contains("-nightly") || release.contains("-dev"),
    }
}

/// Whether the user's flags leave `error_generic_member_access` allowed:
/// `-Zallow-features=...` may restrict the features any crate can use.
fn allows_member_access() -> bool {
    let flags = env::var("CARGO_ENCODED_RUSTFLAGS").unwrap_or_default();
    let mut allowed = true;
    let mut after_z = false;
    for flag in flags.split('\x1f') {
        let option = if after_z {
            flag
        } else {
            flag.strip_prefix("-Z").unwrap_or("")
        };
        after_z = flag == "-Z";
        if let Some(list) = option.strip_prefix("allow-features=") {
            allowed = list.split(',').any(|f| f == "error_generic_member_access");
        }
    }
    allowed
}
