// The README's table of diagnostics promises messages to users: each one must
// be produced by some compile-fail case under tests/ui, word for word.

use std::fs;
use std::path::Path;

/// The first cell of every row of the tables in the README's Diagnostics
/// section.
fn table_messages(readme: &str) -> Vec<String> {
    let section = readme
        .split("\n## ")
        .find(|s| s.starts_with("Diagnostics\n"))
        .expect("README.md has no \"## Diagnostics\" section");
    section
        .lines()
        .filter_map(|line| line.trim().strip_prefix('|'))
        .map(|row| row.split(" | ").next().unwrap().trim().to_string())
        .filter(|cell| cell != "Message" && !cell.starts_with("---"))
        .collect()
}

/// The messages of every `LINE:COL: error: MESSAGE` line of the expected
/// compile-fail output.
fn ui_messages(ui: &Path) -> Vec<String> {
    let mut messages = Vec::new();
    for entry in fs::read_dir(ui).unwrap() {
        let path = entry.unwrap().path();
        if path.extension().is_some_and(|e| e == "stderr") {
            let text = fs::read_to_string(&path).unwrap();
            for line in text.lines() {
                if let Some((_, message)) = line.split_once(": error: ") {
                    messages.push(message.to_string());
                }
            }
        }
    }
    messages
}

#[test]
fn every_documented_diagnostic_has_a_compile_fail_case() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR"));
    let readme = fs::read_to_string(root.join("../README.md")).unwrap();
    let documented = table_messages(&readme);
    assert!(!documented.is_empty(), "the Diagnostics table has no rows");

    let produced = ui_messages(&root.join("tests/ui"));
    let uncovered: Vec<&String> = documented
        .iter()
        .filter(|m| !produced.contains(m))
        .collect();
    assert!(
        uncovered.is_empty(),
        "messages in README.md's Diagnostics table that no tests/ui/*.stderr shows:\n{}",
        uncovered
            .iter()
            .map(|m| format!("  {m}"))
            .collect::<Vec<_>>()
            .join("\n")
    );
}

#[test]
fn table_reading_takes_the_first_cell_of_each_row() {
    let readme = "# x\n\n| a | b |\n\n## Diagnostics\n\ntext\n\n\
                  | Message | Example |\n|---|---|\n| one `x` | `#[a]` |\n| two | `b` |\n\n\
                  ## Next\n\n| three | c |\n";
    assert_eq!(table_messages(readme), ["one `x`", "two"]);
}
