//! `kestrix-expand FILE...`: the tool itself is C++ (see `tool.h`); this
//! entry point hands it the arguments and exits with its status.

use std::ffi::{c_char, c_int, CString};

extern "C" {
    fn kestrix_expand_main(argc: c_int, argv: *const *const c_char) -> c_int;
}

fn main() {
    let args: Vec<CString> = std::env::args_os().map(to_c_string).collect();
    let mut argv: Vec<*const c_char> = args.iter().map(|a| a.as_ptr()).collect();
    argv.push(std::ptr::null());
    let argc = c_int::try_from(args.len()).expect("too many arguments");
    // SAFETY: `argv` holds `argc` NUL-terminated strings and a final null,
    // all alive until the call returns; the callee only reads them.
    let code = unsafe { kestrix_expand_main(argc, argv.as_ptr()) };
    std::process::exit(code);
}

#[cfg(unix)]
fn to_c_string(arg: std::ffi::OsString) -> CString {
    use std::os::unix::ffi::OsStringExt;
    // An argument from the OS never holds a NUL byte.
    CString::new(arg.into_vec()).expect("argument without NUL bytes")
}

#[cfg(not(unix))]
fn to_c_string(arg: std::ffi::OsString) -> CString {
    CString::new(arg.to_string_lossy().into_owned()).expect("argument without NUL bytes")
}
