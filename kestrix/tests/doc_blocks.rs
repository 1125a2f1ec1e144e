// Every Rust block of the README, and every block the docs do not run
// (`ignore`: it needs a manifest of its own), is a copy of code that runs:
// a doc test of the crate docs, or part of a crate of tests/dependents.

use std::fs;
use std::path::{Path, PathBuf};

/// The fenced code blocks of `doc` (markdown, or doc comments with their
/// markers removed): the info string and the text of each.
fn blocks(doc: &str) -> Vec<(String, String)> {
    let mut out = Vec::new();
    let mut open: Option<(String, String)> = None;
    for line in doc.lines() {
        match (&mut open, line.trim_start().strip_prefix("```")) {
            (None, Some(info)) => open = Some((info.to_string(), String::new())),
            (Some(_), Some(_)) => out.push(open.take().unwrap()),
            (Some((_, text)), None) => {
                text.push_str(line);
                text.push('\n');
            }
            (None, None) => {}
        }
    }
    out
}

/// The docs of a Rust file: its `//!` or `///` lines without the marker.
fn docs(source: &str, marker: &str) -> String {
    let mut out = String::new();
    for line in source.lines() {
        if let Some(doc) = line.trim_start().strip_prefix(marker) {
            out.push_str(doc.strip_prefix(' ').unwrap_or(doc));
            out.push('\n');
        }
    }
    out
}

fn is_rust(info: &str) -> bool {
    info.is_empty()
        || info
            .split(',')
            .any(|word| word == "rust" || word == "ignore")
}

fn rust_files(dir: &Path, out: &mut Vec<PathBuf>) {
    for entry in fs::read_dir(dir).unwrap() {
        let path = entry.unwrap().path();
        if path.is_dir() {
            rust_files(&path, out);
        } else if path.extension().is_some_and(|ext| ext == "rs") {
            out.push(path);
        }
    }
}

#[test]
fn every_shown_block_runs_somewhere() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("..");
    let read = |path: &str| fs::read_to_string(root.join(path)).unwrap();
    let crate_docs = docs(&read("kestrix/src/lib.rs"), "//!");

    // What runs: the crate's doc tests, their hidden lines left out, and
    // the sources of tests/dependents.
    let mut running: Vec<String> = blocks(&crate_docs)
        .into_iter()
        .filter(|(info, _)| info.is_empty() || info == "rust")
        .map(|(_, text)| {
            text.lines()
                .filter(|line| !(*line == "#" || line.starts_with("# ")))
                .map(|line| format!("{line}\n"))
                .collect()
        })
        .collect();
    let mut files = Vec::new();
    rust_files(&root.join("tests/dependents"), &mut files);
    running.extend(files.iter().map(|f| fs::read_to_string(f).unwrap()));

    let mut shown: Vec<(&str, String)> = Vec::new();
    for (info, text) in blocks(&read("README.md")) {
        if is_rust(&info) {
            shown.push(("README.md", text));
        }
    }
    for (info, text) in blocks(&crate_docs) {
        if info.split(',').any(|word| word == "ignore") {
            shown.push(("kestrix/src/lib.rs", text));
        }
    }
    let derive_docs = docs(&read("kestrix-derive/src/lib.rs"), "///");
    for (_, text) in blocks(&derive_docs) {
        shown.push(("kestrix-derive/src/lib.rs", text));
    }
    assert!(shown.len() >= 8, "found only {} blocks", shown.len());

    let unrun: Vec<String> = shown
        .iter()
        .filter(|(_, text)| !running.iter().any(|r| r.contains(text.as_str())))
        .map(|(file, text)| format!("{file}:\n{text}"))
        .collect();
    assert!(
        unrun.is_empty(),
        "blocks that nothing runs:\n{}",
        unrun.join("\n")
    );
}
