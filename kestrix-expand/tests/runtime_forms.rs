//! The two forms of an item with a backtrace (with `provide`, as nightly
//! compilers get it, and without, as stable and beta do) and the runtime
//! crate named as a package's manifest names it.

use std::fs;
use std::process::Command;

const BIN: &str = env!("CARGO_BIN_EXE_kestrix-expand");

const ITEMS: &str = r#"
#[derive(Error, Debug)]
#[error("read {0}")]
struct Traced(#[from] std::io::Error, std::backtrace::Backtrace);

#[derive(Error, Debug)]
#[error("plain")]
struct Plain;
"#;

/// kestrix-expand's stdout and status over ITEMS with `args`.
fn expand(args: &[&str]) -> (String, Option<i32>) {
    let dir = std::env::temp_dir().join(format!("kestrix-expand-forms-{}", std::process::id()));
    fs::create_dir_all(&dir).unwrap();
    fs::write(dir.join("items.rs"), ITEMS).unwrap();
    fs::write(
        dir.join("Cargo.toml"),
        "[package]\nname = \"app\"\n[dependencies]\nerrs = { package = \"kestrix\", version = \"0.1\" }\n",
    )
    .unwrap();
    let out = Command::new(BIN)
        .args(args)
        .arg("--no-rustfmt")
        .arg("items.rs")
        .current_dir(&dir)
        .output()
        .expect("run kestrix-expand");
    (
        String::from_utf8_lossy(&out.stdout).into_owned(),
        out.status.code(),
    )
}

#[test]
fn forms_and_crate_names() {
    let (nightly, status) = expand(&[]);
    assert_eq!(status, Some(0));
    assert!(nightly.contains("// ---- Traced (line 4; nightly: with provide) ----"));
    assert!(nightly.contains("// ---- Plain (line 8) ----"));
    assert!(nightly.contains("fn provide<'_request>"));
    assert!(nightly.contains("use kestrix::__private::AsDynError as _;"));

    let (stable, _) = expand(&["--stable"]);
    assert!(stable.contains("// ---- Traced (line 4; stable and beta: no provide) ----"));
    assert!(!stable.contains("provide<"));
    assert!(stable.contains("std::backtrace::Backtrace::capture()"));
    // Nothing but the provide method and the header differ.
    let without_provide = |text: &str| {
        let start = text.find("    fn provide").unwrap();
        let end = start + text[start..].find("\n    }\n").unwrap() + "\n    }\n".len();
        format!("{}{}", &text[..start], &text[end..])
    };
    assert_eq!(
        without_provide(&nightly).replace("; nightly: with provide", ""),
        stable.replace("; stable and beta: no provide", "")
    );

    let (renamed, _) = expand(&["--manifest-path", "Cargo.toml"]);
    assert_eq!(renamed, nightly.replace("kestrix::", "errs::"));

    let (_, status) = expand(&["--manifest-path=missing/Cargo.toml"]);
    assert_eq!(status, Some(2));
}
