//! The command line's files, folders and `-` turned into source texts.

use std::ffi::OsString;
use std::fs;
use std::io::Read;
use std::path::{Path, PathBuf};

pub enum Input {
    Stdin,
    File(PathBuf),
    /// A folder that could not be listed, with why.
    Unlisted(PathBuf, String),
}

impl Input {
    /// The name diagnostics show.
    pub fn shown(&self) -> String {
        match self {
            Input::Stdin => "<stdin>".to_string(),
            Input::File(path) | Input::Unlisted(path, _) => path.display().to_string(),
        }
    }
}

/// Each argument in order: `-` is standard input, a folder stands for the
/// `.rs` files below it. Also says whether a folder was named.
pub fn inputs(args: &[OsString]) -> (Vec<Input>, bool) {
    let mut out = Vec::new();
    let mut folders = false;
    for arg in args {
        let path = PathBuf::from(arg);
        if arg == "-" {
            out.push(Input::Stdin);
        } else if fs::metadata(&path).map_or(false, |m| m.is_dir()) {
            folders = true;
            walk(&path, &mut out);
        } else {
            out.push(Input::File(path));
        }
    }
    (out, folders)
}

/// The `.rs` files below `dir`, sorted by name at every level, without
/// following symbolic links; `target` and hidden folders hold no sources.
fn walk(dir: &Path, out: &mut Vec<Input>) {
    let listing = match fs::read_dir(dir) {
        Ok(listing) => listing,
        Err(e) => {
            out.push(Input::Unlisted(dir.to_path_buf(), e.to_string()));
            return;
        }
    };
    let mut entries = Vec::new();
    for entry in listing {
        match entry.and_then(|e| Ok((e.file_name(), e.file_type()?))) {
            Ok(entry) => entries.push(entry),
            Err(e) => {
                out.push(Input::Unlisted(dir.to_path_buf(), e.to_string()));
                return;
            }
        }
    }
    entries.sort_by(|a, b| a.0.cmp(&b.0));
    for (name, kind) in entries {
        // `.` names the files below it as `src/...`, not `./src/...`.
        let path = if dir == Path::new(".") {
            PathBuf::from(&name)
        } else {
            dir.join(&name)
        };
        if kind.is_dir() {
            let name = name.to_string_lossy();
            if !name.starts_with('.') && name != "target" {
                walk(&path, out);
            }
        } else if kind.is_file() && path.extension().map_or(false, |e| e == "rs") {
            out.push(Input::File(path));
        }
    }
}

/// A source text, or the one line saying why there is none.
pub fn read_source(input: &Input) -> Result<String, String> {
    let shown = input.shown();
    let bytes = match input {
        Input::Stdin => {
            let mut bytes = Vec::new();
            std::io::stdin()
                .lock()
                .read_to_end(&mut bytes)
                .map(|_| bytes)
        }
        Input::File(path) => fs::read(path),
        Input::Unlisted(_, why) => return Err(format!("{shown}: cannot read: {why}")),
    };
    let bytes = bytes.map_err(|e| format!("{shown}: cannot read: {e}"))?;
    source_text(&shown, bytes)
}

/// How far into a file a NUL byte marks it as binary, as git and grep look.
const BINARY_PROBE: usize = 8000;

fn source_text(shown: &str, bytes: Vec<u8>) -> Result<String, String> {
    if bytes.len() > crate::engine::MAX_SOURCE {
        return Err(format!("{shown}: file too large"));
    }
    if bytes.iter().take(BINARY_PROBE).any(|&b| b == 0) {
        return Err(format!("{shown}: binary file, not read"));
    }
    String::from_utf8(bytes).map_err(|e| {
        let before = &e.as_bytes()[..e.utf8_error().valid_up_to()];
        let valid = std::str::from_utf8(before).unwrap_or_default();
        let line = valid.matches('\n').count() + 1;
        let column = valid.rsplit('\n').next().map_or(0, |l| l.chars().count()) + 1;
        format!("{shown}:{line}:{column}: stream did not contain valid UTF-8")
    })
}
