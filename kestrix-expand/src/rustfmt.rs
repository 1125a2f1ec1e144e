//! Laying generated code out with rustfmt, when it is installed.

use std::io::Write;
use std::process::{Command, Stdio};
use std::thread;

use crate::engine::{Kind, Piece};

/// Starts each code piece in the joined text: one rustfmt run serves a
/// whole file, and the comment survives it on a line of its own.
const MARKER: &str = "// @kestrix-expand segment@\n";

/// Replaces the text of every code piece by rustfmt's layout of it, all in
/// one run. Leaves everything as it was when rustfmt is missing or fails, or
/// its output cannot be split back into the pieces.
pub fn format_code(pieces: &mut [Piece]) {
    let mut joined = String::new();
    let mut code_pieces = 0;
    for piece in pieces.iter().filter(|p| p.kind == Kind::Code) {
        joined.push_str(MARKER);
        joined.push_str(&piece.text);
        code_pieces += 1;
    }
    if code_pieces == 0 {
        return;
    }
    let formatted = match run_rustfmt(joined) {
        Some(formatted) => formatted,
        None => return,
    };
    // What follows each marker line up to the next; anything before the
    // first marker belongs to no piece.
    let mut segments: Vec<String> = Vec::new();
    for line in formatted.split_inclusive('\n') {
        if line == MARKER {
            segments.push(String::new());
        } else if let Some(segment) = segments.last_mut() {
            segment.push_str(line);
        }
    }
    if segments.len() != code_pieces {
        return;
    }
    let code = pieces.iter_mut().filter(|p| p.kind == Kind::Code);
    for (piece, segment) in code.zip(segments) {
        piece.text = segment;
    }
}

/// `input` through `rustfmt`, or None when it cannot be run or fails.
fn run_rustfmt(input: String) -> Option<String> {
    let mut child = Command::new("rustfmt")
        .args(["--edition", "2021", "--quiet"])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok()?;
    // Written from a thread of its own so that neither side waits on a full
    // pipe; a rustfmt that stops reading early just fails the write.
    let mut stdin = child.stdin.take()?;
    let writer = thread::spawn(move || stdin.write_all(input.as_bytes()));
    let output = child.wait_with_output().ok()?;
    let written = writer.join().map_or(false, |w| w.is_ok());
    if !written || !output.status.success() {
        return None;
    }
    String::from_utf8(output.stdout).ok()
}
