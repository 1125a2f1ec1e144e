// Decides whether the crate offers `provide` forwarding, which needs the
// generic member access API (`std::error::Request`, `Error::provide`) that
// only nightly compilers have, in the shape they have had since 1.73. When
// the compiler in use allows unstable features and is recent enough, the
// crate is built with `--cfg kestrix_provide`.
//
// Asking `rustc -V` compiles nothing, so this script stays off the clean
// build's critical path, which an actual probe compile was on. It is plain
// byte matching for the same reason: every generic helper of the standard
// library used here, down to a range's iterator, is compiled in each clean
// build, and so is the drop glue of every value dropped.

use std::env;
use std::mem::ManuallyDrop;
use std::process::Command;

/// The first nightly whose member access API is the one kestrix uses.
const FIRST_MINOR_WITH_REQUEST: u32 = 73;
/// The first cargo that knows `rustc-check-cfg`; older ones warn on it.
const FIRST_MINOR_WITH_CHECK_CFG: u32 = 80;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");

    let rustc = match env::var_os("RUSTC") {
        Some(rustc) => rustc,
        None => "rustc".into(),
    };
    // Neither the command nor its output is dropped: their drop glue (the
    // command's environment is a map) would be most of this script's code.
    let output = ManuallyDrop::new(ManuallyDrop::new(Command::new(rustc)).arg("-V").output());
    let version = match &*output {
        Ok(output) => &output.stdout,
        Err(_) => return,
    };
    // "rustc 1.96.0-nightly (abcdef012 2026-12-01)"
    let release = word(version, 1);
    let minor = minor_version(release);
    if minor >= FIRST_MINOR_WITH_CHECK_CFG {
        println!("cargo:rustc-check-cfg=cfg(kestrix_provide)");
    }
    let bootstrap = env::var("RUSTC_BOOTSTRAP").ok();
    let flags = env::var("CARGO_ENCODED_RUSTFLAGS").unwrap_or_default();
    if minor >= FIRST_MINOR_WITH_REQUEST
        && allows_unstable(release, bootstrap.as_deref())
        && allows_member_access(flags.as_bytes())
    {
        println!("cargo:rustc-cfg=kestrix_provide");
    }
}

/// Whether this compiler accepts `#![feature]`: a nightly or dev build, or
/// any build told so by `RUSTC_BOOTSTRAP` (`1`, or a list naming kestrix).
pub fn allows_unstable(release: &[u8], bootstrap: Option<&str>) -> bool {
    match bootstrap {
        Some("-1") => false,
        Some(v) if v == "1" || has_item(v.as_bytes(), b',', b"kestrix") => true,
        _ => release.ends_with(b"-nightly") || release.ends_with(b"-dev"),
    }
}

/// Whether the user's flags leave `error_generic_member_access` allowed:
/// `-Zallow-features=...` may restrict the features any crate can use.
/// `flags` are cargo's, separated by 0x1f.
pub fn allows_member_access(flags: &[u8]) -> bool {
    let mut allowed = true;
    let mut previous: &[u8] = b"";
    let (mut start, mut end) = (0, 0);
    while end <= flags.len() {
        if end == flags.len() || flags[end] == 0x1f {
            let flag = &flags[start..end];
            let option = if previous == b"-Z" {
                flag
            } else {
                after(flag, b"-Z")
            };
            let list = after(option, b"allow-features=");
            if list.len() < option.len() {
                allowed = has_item(list, b',', b"error_generic_member_access");
            }
            previous = flag;
            start = end + 1;
        }
        end += 1;
    }
    allowed
}

/// The `n`th space-separated word of `text`.
pub fn word(text: &[u8], n: usize) -> &[u8] {
    let (mut words, mut start, mut i) = (0, 0, 0);
    while i <= text.len() {
        if i == text.len() || text[i] == b' ' || text[i] == b'\n' {
            if words == n {
                return &text[start..i];
            }
            words += 1;
            start = i + 1;
        }
        i += 1;
    }
    b""
}

/// The minor number of a release such as `1.96.0-nightly`.
pub fn minor_version(release: &[u8]) -> u32 {
    let mut minor = 0;
    let mut dots = 0;
    for &b in release {
        match b {
            b'.' => dots += 1,
            b'0'..=b'9' if dots == 1 => minor = minor * 10 + u32::from(b - b'0'),
            _ if dots >= 1 => break,
            _ => {}
        }
    }
    minor
}

/// `text` after `prefix`, or empty when it does not start with it.
fn after<'a>(text: &'a [u8], prefix: &[u8]) -> &'a [u8] {
    if text.len() >= prefix.len() && &text[..prefix.len()] == prefix {
        &text[prefix.len()..]
    } else {
        b""
    }
}

/// Whether the `separator`-separated `list` holds `item`.
fn has_item(list: &[u8], separator: u8, item: &[u8]) -> bool {
    let (mut start, mut end) = (0, 0);
    while end <= list.len() {
        if end == list.len() || list[end] == separator {
            if &list[start..end] == item {
                return true;
            }
            start = end + 1;
        }
        end += 1;
    }
    false
}
