//! The name a package gives the runtime crate in its manifest: the files
//! are read here, their TOML by the engine (`manifest.cpp`). The derive
//! and kestrix-expand share this file.

use std::fs;
use std::os::raw::{c_char, c_int};
use std::path::Path;

extern "C" {
    fn kestrix_runtime_name(
        manifest: *const c_char,
        manifest_len: usize,
        root: *const c_char,
        root_len: usize,
        out: *mut c_char,
        cap: usize,
        len: *mut usize,
    ) -> c_int;
}

/// The name the package in `dir` gives the runtime crate in its manifest,
/// empty when it is `kestrix` or the manifests cannot be read (the compiler
/// then reports any real problem). An inherited entry is looked up in the
/// workspace root: the nearest manifest, from `dir` up, that the engine
/// finds a `[workspace]` in.
pub fn of_package(dir: &Path) -> Vec<u8> {
    // Not run by cargo: no package to read, and no folder to guess.
    if dir.as_os_str().is_empty() {
        return Vec::new();
    }
    let manifest = match fs::read(dir.join("Cargo.toml")) {
        Ok(manifest) => manifest,
        Err(_) => return Vec::new(),
    };
    let mut name = ask_runtime_name(&manifest, None);
    if name.is_none() {
        for up in dir.ancestors() {
            if let Ok(root) = fs::read(up.join("Cargo.toml")) {
                name = ask_runtime_name(&manifest, Some(&root));
                if name.is_some() {
                    break;
                }
            }
        }
    }
    name.unwrap_or_default()
}

/// The engine's reading of `manifest` (with the candidate workspace root
/// `root`): the name, empty for `kestrix`, or None to try another root.
fn ask_runtime_name(manifest: &[u8], root: Option<&[u8]>) -> Option<Vec<u8>> {
    let mut out = [0u8; 64];
    let mut len = 0;
    let root_ptr = root.map_or(std::ptr::null(), |root| root.as_ptr());
    // SAFETY: every pointer and length describes memory alive for the call;
    // the engine writes at most `out.len()` bytes to `out` and their count
    // to `len`.
    let answer = unsafe {
        kestrix_runtime_name(
            manifest.as_ptr().cast(),
            manifest.len(),
            root_ptr.cast(),
            root.map_or(0, <[u8]>::len),
            out.as_mut_ptr().cast(),
            out.len(),
            &mut len,
        )
    };
    match answer {
        1 => Some(out[..len.min(out.len())].to_vec()),
        2 => None,
        _ => Some(Vec::new()),
    }
}
