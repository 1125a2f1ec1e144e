//! Whether an output stream shows colour: a terminal, found with the
//! platform's own call (the standard library's `IsTerminal` is newer than
//! the oldest Rust this tool builds with).

#[derive(Clone, Copy)]
pub enum Stream {
    Stdout,
    Stderr,
}

#[cfg(unix)]
pub fn shows_colour(stream: Stream) -> bool {
    use std::os::raw::c_int;
    extern "C" {
        fn isatty(fd: c_int) -> c_int;
    }
    let fd = match stream {
        Stream::Stdout => 1,
        Stream::Stderr => 2,
    };
    // SAFETY: `isatty` only inspects the descriptor.
    unsafe { isatty(fd) == 1 }
}

/// A console, with its handling of escape codes turned on (consoles older
/// than Windows 10 have none, and then show no colour).
#[cfg(windows)]
pub fn shows_colour(stream: Stream) -> bool {
    use std::os::raw::{c_int, c_ulong, c_void};
    const STD_OUTPUT_HANDLE: c_ulong = -11i32 as c_ulong;
    const STD_ERROR_HANDLE: c_ulong = -12i32 as c_ulong;
    const ENABLE_VIRTUAL_TERMINAL_PROCESSING: c_ulong = 0x0004;
    #[link(name = "kernel32")]
    extern "system" {
        fn GetStdHandle(which: c_ulong) -> *mut c_void;
        fn GetConsoleMode(console: *mut c_void, mode: *mut c_ulong) -> c_int;
        fn SetConsoleMode(console: *mut c_void, mode: c_ulong) -> c_int;
    }
    let which = match stream {
        Stream::Stdout => STD_OUTPUT_HANDLE,
        Stream::Stderr => STD_ERROR_HANDLE,
    };
    // SAFETY: plain calls on the process's own standard handle; a handle
    // that is not a console makes `GetConsoleMode` fail, nothing more.
    unsafe {
        let console = GetStdHandle(which);
        if console.is_null() || console as isize == -1 {
            return false;
        }
        let mut mode: c_ulong = 0;
        if GetConsoleMode(console, &mut mode) == 0 {
            return false;
        }
        mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING != 0
            || SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
    }
}

#[cfg(not(any(unix, windows)))]
pub fn shows_colour(_: Stream) -> bool {
    false
}
