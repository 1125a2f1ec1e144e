// Decides whether the compiler in use offers the generic member access API
// (`std::error::Request`, `Error::provide`). When it does, the crate is built
// with `--cfg kestrix_provide` and backtraces are handed out through
// `provide`. The probe is compiled, never run.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::PathBuf;
use std::process::{Command, Stdio};

const PROBE: &str = r#"
#![feature(error_generic_member_access)]

use std::backtrace::Backtrace;
use std::error::{Error, Request};
use std::fmt::{self, Debug, Display};

struct Probe(Backtrace);

impl Debug for Probe {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("probe")
    }
}

impl Display for Probe {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("probe")
    }
}

impl Error for Probe {
    fn provide<'a>(&'a self, request: &mut Request<'a>) {
        request.provide_ref::<Backtrace>(&self.0);
    }
}

pub fn probe(e: &dyn Error) -> Option<&Backtrace> {
    std::error::request_ref::<Backtrace>(e)
}
"#;

fn main() {
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-env-changed=RUSTC_BOOTSTRAP");
    println!("cargo:rustc-check-cfg=cfg(kestrix_provide)");

    if compiles(PROBE) {
        println!("cargo:rustc-cfg=kestrix_provide");
    }
}

fn compiles(source: &str) -> bool {
    let out_dir = match env::var_os("OUT_DIR") {
        Some(dir) => PathBuf::from(dir),
        None => return false,
    };
    let probe_file = out_dir.join("probe.rs");
    if fs::write(&probe_file, source).is_err() {
        return false;
    }

    let rustc = env::var_os("RUSTC").unwrap_or_else(|| OsString::from("rustc"));
    let wrapper = env::var_os("RUSTC_WRAPPER").filter(|w| !w.is_empty());
    let mut cmd = match wrapper {
        Some(wrapper) => {
            let mut cmd = Command::new(wrapper);
            cmd.arg(rustc);
            cmd
        }
        None => Command::new(rustc),
    };

    cmd.arg("--edition=2021")
        .arg("--crate-name=kestrix_probe")
        .arg("--crate-type=lib")
        .arg("--emit=metadata")
        .arg("--cap-lints=allow")
        .arg("--out-dir")
        .arg(&out_dir)
        .arg(&probe_file)
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null());

    if let Some(target) = env::var_os("TARGET") {
        cmd.arg("--target").arg(target);
    }

    // The user's flags may decide whether unstable features are allowed at
    // all (`-Zallow-features=...`), so the probe has to see them too.
    if let Ok(flags) = env::var("CARGO_ENCODED_RUSTFLAGS") {
        for flag in flags.split('\x1f').filter(|f| !f.is_empty()) {
            cmd.arg(flag);
        }
    }

    let ok = cmd.status().is_ok_and(|s| s.success());
    let _ = fs::remove_file(&probe_file);
    let _ = fs::remove_file(out_dir.join("libkestrix_probe.rmeta"));
    ok
}
