//! The C++ side (`tool.h`): one source text in, its pieces of output and
//! item counts back.

use std::os::raw::{c_char, c_void};
use std::panic::{self, AssertUnwindSafe};

/// What the tool is asked to do with each item.
#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Mode {
    Expand = 0,
    Check = 1,
    ParseOnly = 2,
}

#[derive(Clone, Copy, PartialEq, Eq)]
pub enum Kind {
    /// `// ---- Name (line N) ----` before an item's output.
    Header,
    /// Generated code, which rustfmt may lay out.
    Code,
    /// An item the derive rejects, drawn as rustc does.
    Diagnostic,
    /// An item inside a macro call that was not read.
    Note,
    /// The text cannot be lexed, or an internal error stopped the file.
    BadInput,
}

/// Where a diagnostic points: bytes from 0, lines and columns (in
/// characters) from 1, each end exclusive. A bad input without a place has
/// line 0.
#[derive(Clone, Copy, Default)]
pub struct Range {
    pub byte_start: u32,
    pub byte_end: u32,
    pub line_start: u32,
    pub column_start: u32,
    pub line_end: u32,
    pub column_end: u32,
}

pub struct Piece {
    pub kind: Kind,
    /// As shown to people; for a bad input the message alone.
    pub text: String,
    pub message: String,
    pub range: Range,
}

/// Items read: parsed (and, unless only parsing, accepted), rejected, and
/// left unread inside macro calls.
#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct Counts {
    pub parsed: u32,
    pub rejected: u32,
    pub unread: u32,
}

/// How a file went, as the exit status it asks for: accepted, 1 when an
/// item is rejected, or a bad input.
pub const ACCEPTED: i32 = 0;
pub const BAD_INPUT: i32 = 2;

#[repr(C)]
struct RawPiece {
    kind: i32,
    text: *const c_char,
    text_len: usize,
    message: *const c_char,
    message_len: usize,
    byte_start: u32,
    byte_end: u32,
    line_start: u32,
    column_start: u32,
    line_end: u32,
    column_end: u32,
}

type Emit = extern "C" fn(sink: *mut c_void, piece: *const RawPiece);

extern "C" {
    fn kestrix_expand_set_provide(provide: i32);
    fn kestrix_expand_source(
        path: *const c_char,
        path_len: usize,
        source: *const c_char,
        source_len: usize,
        mode: i32,
        color: i32,
        emit: Emit,
        sink: *mut c_void,
        counts: *mut Counts,
    ) -> i32;
}

/// Expands as the derive does for the package in `package` (its manifest's
/// folder: the name it gives the runtime crate), or for one that names it
/// `kestrix` when None; with `provide` methods as nightly compilers get
/// them, or without, as stable and beta do.
pub fn set_runtime(package: Option<&std::path::Path>, provide: bool) {
    // The engine reads the package's manifest where the derive finds it.
    match package {
        Some(dir) => std::env::set_var("CARGO_MANIFEST_DIR", dir),
        None => std::env::remove_var("CARGO_MANIFEST_DIR"),
    }
    // SAFETY: a plain value; nothing else calls the engine yet.
    unsafe { kestrix_expand_set_provide(i32::from(provide)) };
}

/// The largest source text the engine takes: its offsets are 32 bits.
pub const MAX_SOURCE: usize = (u32::MAX / 2) as usize;

/// Runs the items of `source` (the text of the file shown as `path`, at
/// most `MAX_SOURCE` bytes) through the engine; returns the file's status
/// and its pieces in order, and adds to `counts`.
pub fn expand_source(
    path: &str,
    source: &str,
    mode: Mode,
    color: bool,
    counts: &mut Counts,
) -> (i32, Vec<Piece>) {
    assert!(
        source.len() <= MAX_SOURCE,
        "source text too large for the engine"
    );
    let mut pieces: Vec<Piece> = Vec::new();
    // SAFETY: every pointer and length describes memory alive for the whole
    // call; `collect` is handed `pieces` as its sink and nothing else
    // touches `pieces` until the call returns.
    let status = unsafe {
        kestrix_expand_source(
            path.as_ptr().cast(),
            path.len(),
            source.as_ptr().cast(),
            source.len(),
            mode as i32,
            i32::from(color),
            collect,
            (&mut pieces as *mut Vec<Piece>).cast(),
            counts,
        )
    };
    (status, pieces)
}

extern "C" fn collect(sink: *mut c_void, piece: *const RawPiece) {
    // A panic must not unwind into C++; copying cannot panic short of
    // running out of memory, which aborts anyway.
    let copied = panic::catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: the engine passes the sink given to `expand_source` and a
        // piece whose texts are valid for the duration of this call.
        let (pieces, raw) = unsafe { (&mut *sink.cast::<Vec<Piece>>(), &*piece) };
        pieces.push(Piece {
            kind: match raw.kind {
                0 => Kind::Header,
                1 => Kind::Code,
                2 => Kind::Diagnostic,
                3 => Kind::Note,
                _ => Kind::BadInput,
            },
            // SAFETY: as above.
            text: unsafe { text(raw.text, raw.text_len) },
            message: unsafe { text(raw.message, raw.message_len) },
            range: Range {
                byte_start: raw.byte_start,
                byte_end: raw.byte_end,
                line_start: raw.line_start,
                column_start: raw.column_start,
                line_end: raw.line_end,
                column_end: raw.column_end,
            },
        });
    }));
    if copied.is_err() {
        std::process::abort();
    }
}

/// # Safety
/// `ptr` is null (with `len` 0) or points at `len` readable bytes.
unsafe fn text(ptr: *const c_char, len: usize) -> String {
    if ptr.is_null() || len == 0 {
        return String::new();
    }
    let bytes = std::slice::from_raw_parts(ptr.cast::<u8>(), len);
    String::from_utf8_lossy(bytes).into_owned()
}
