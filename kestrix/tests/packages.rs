//! What the published packages promise each other and carry.

use std::path::{Path, PathBuf};
use std::process::Command;

/// The published crates, each with the crate of this workspace it depends
/// on. The derive and the runtime, the derive and its bridge, and the
/// derive and kestrix-expand, which links the derive's engine, share an
/// interface that is not stable, so each pair must move together.
const PUBLISHED: &[(&str, Option<&str>)] = &[
    ("kestrix", Some("kestrix-derive")),
    ("kestrix-derive", Some("kestrix-bridge")),
    ("kestrix-bridge", None),
    ("kestrix-expand", Some("kestrix-derive")),
];

fn workspace() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("..")
}

fn manifest(dir: &str) -> String {
    let path = workspace().join(dir).join("Cargo.toml");
    std::fs::read_to_string(&path).unwrap_or_else(|e| panic!("{}: {e}", path.display()))
}

/// The value of `key = "..."` on the first line that starts with `key`.
fn quoted_value<'a>(text: &'a str, line_start: &str, key: &str) -> Option<&'a str> {
    let line = text
        .lines()
        .find(|l| l.trim_start().starts_with(line_start))?;
    let rest = &line[line.find(&format!("{key} = \""))? + key.len() + 4..];
    Some(&rest[..rest.find('"')?])
}

#[test]
fn crates_that_share_an_unstable_interface_require_each_other_exactly() {
    let root = manifest(".");
    let version = quoted_value(&root, "version", "version").expect("workspace version");
    for (krate, dependency) in PUBLISHED {
        let text = manifest(krate);
        assert!(
            text.contains("version.workspace = true"),
            "{krate} must take the workspace's version"
        );
        if let Some(dependency) = dependency {
            let required = quoted_value(&text, &format!("{dependency} ="), "version")
                .unwrap_or_else(|| panic!("{krate} names no version of {dependency}"));
            assert_eq!(
                required,
                format!("={version}"),
                "{krate} must require exactly version {version} of {dependency}"
            );
        }
    }
}

#[test]
fn packages_carry_their_build_and_docs_and_no_tests() {
    let cargo = std::env::var_os("CARGO").unwrap_or_else(|| "cargo".into());
    for (krate, _) in PUBLISHED {
        let output = Command::new(&cargo)
            .args([
                "package",
                "--list",
                "--offline",
                "--allow-dirty",
                "-p",
                krate,
            ])
            .current_dir(workspace())
            .output()
            .expect("cargo runs");
        let stderr = String::from_utf8_lossy(&output.stderr);
        assert!(output.status.success(), "{krate}: {stderr}");
        let files = String::from_utf8(output.stdout).unwrap();
        let files: Vec<&str> = files.lines().collect();
        for needed in ["Cargo.toml", "README.md", "LICENSE-MIT", "LICENSE-APACHE"] {
            assert!(files.contains(&needed), "{krate} lacks {needed}: {files:?}");
        }
        let stray: Vec<&&str> = files
            .iter()
            .filter(|f| {
                ["tests/", "benches/", "fuzz/", "fixtures/"]
                    .iter()
                    .any(|d| f.contains(d))
            })
            .collect();
        assert!(stray.is_empty(), "{krate} carries {stray:?}");
    }
}
