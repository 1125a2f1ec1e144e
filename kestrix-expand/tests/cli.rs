//! Runs the kestrix-expand binary: golden output, diagnostics, exit codes,
//! macro input, folders, JSON and colours, rustfmt use, and parsing every
//! Rust file of the repository.

use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

const BIN: &str = env!("CARGO_BIN_EXE_kestrix-expand");

fn fixtures() -> PathBuf {
    Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/fixtures")
}

/// A fresh scratch directory for one test.
fn scratch(name: &str) -> PathBuf {
    let dir = std::env::temp_dir().join(format!("kestrix-expand-{}-{name}", std::process::id()));
    let _ = fs::remove_dir_all(&dir);
    fs::create_dir_all(&dir).unwrap();
    dir
}

fn run_in(dir: &Path, args: &[&str]) -> Output {
    Command::new(BIN)
        .args(args)
        .current_dir(dir)
        .output()
        .expect("run kestrix-expand")
}

fn text(bytes: &[u8]) -> String {
    String::from_utf8_lossy(bytes).into_owned()
}

/// stderr less the summary line that ends `--check`, `--parse-only` and a
/// run that finds nothing.
fn without_summary(stderr: &[u8]) -> String {
    let all = text(stderr);
    let last = all.trim_end_matches('\n').rfind('\n').map_or(0, |i| i + 1);
    if all[last..].starts_with("kestrix-expand: ") {
        all[..last].to_string()
    } else {
        all
    }
}

/// Compares with a golden file; `KESTRIX_BLESS=1` rewrites it instead.
fn assert_golden(actual: &str, golden: &Path) {
    if std::env::var_os("KESTRIX_BLESS").is_some_and(|v| v == "1") {
        fs::write(golden, actual).unwrap();
        return;
    }
    let expected = fs::read_to_string(golden).unwrap_or_default();
    assert!(
        actual == expected,
        "output differs from {} (KESTRIX_BLESS=1 updates it)\n--- actual ---\n{actual}",
        golden.display()
    );
}

#[test]
fn golden_expansion_of_a_file_with_several_items() {
    let out = run_in(&fixtures(), &["--no-rustfmt", "items.rs"]);
    assert_golden(&text(&out.stdout), &fixtures().join("items.expanded"));
    assert_eq!(text(&out.stderr), "");
    assert_eq!(out.status.code(), Some(1), "one item is rejected");
}

#[test]
fn items_in_macro_calls_are_expanded_when_rust_and_left_unread_otherwise() {
    let out = run_in(&fixtures(), &["--no-rustfmt", "macro_calls.rs"]);
    assert_golden(&text(&out.stdout), &fixtures().join("macro_calls.expanded"));
    assert_eq!(text(&out.stderr), "");
    assert_eq!(out.status.code(), Some(1), "one item is rejected");

    // Checking and parsing report no macro input, only count it.
    let out = run_in(&fixtures(), &["--check", "macro_calls.rs"]);
    assert!(text(&out.stdout).starts_with(
        "error: missing #[error(\"...\")] display attribute\n  --> macro_calls.rs:40:9\n"
    ));
    assert_eq!(
        text(&out.stderr),
        "kestrix-expand: 1 file, 3 items accepted, 1 rejected, 2 left unread inside macro calls\n"
    );
    let out = run_in(&fixtures(), &["--parse-only", "macro_calls.rs"]);
    assert_eq!(text(&out.stdout), "");
    assert_eq!(
        text(&out.stderr),
        "kestrix-expand: 1 file, 4 items parsed, 0 rejected, 2 left unread inside macro calls\n"
    );
    assert_eq!(out.status.code(), Some(0));
}

#[test]
fn check_prints_only_the_diagnostic() {
    let out = run_in(&fixtures(), &["--check", "items.rs"]);
    assert_eq!(
        text(&out.stdout),
        "error: cannot derive From because another variant has the same source type\n  \
         --> items.rs:42:11\n   |\n42 |         B(#[from] std::fmt::Error),\n   |           \
         ^^^^^^^^^^^^^^^^^^^^^^^\n\n"
    );
    assert_eq!(out.status.code(), Some(1));
}

/// Writes `files` (name, contents) into a scratch directory and runs the tool
/// on them there.
fn run_files(test: &str, files: &[(&str, &[u8])], args: &[&str]) -> Output {
    let dir = scratch(test);
    for (name, contents) in files {
        fs::write(dir.join(name), contents).unwrap();
    }
    run_in(&dir, args)
}

#[test]
fn diagnostics_underline_the_span_as_the_compiler_does() {
    // (what it shows, source, expected diagnostic)
    let cases: &[(&str, &str, &str)] = &[
        (
            "a tab counts one column and shows as four spaces",
            "#[derive(Error)]\n#[error(\"x\")]\nstruct S {\n\t#[source]\n\t#[source]\n\ta: E,\n}\n",
            "error: duplicate #[source] attribute\n --> t.rs:5:2\n  |\n\
             5 |     #[source]\n  |     ^^^^^^^^^\n\n",
        ),
        (
            "a character of several bytes is one column",
            "#[derive(Error)]\n#[error(\"x\")]\nstruct S {\n    /* é */ #[from] #[from] a: E,\n}\n",
            "error: duplicate #[from] attribute\n --> t.rs:4:21\n  |\n\
             4 |     /* é */ #[from] #[from] a: E,\n  |                     ^^^^^^^\n\n",
        ),
        (
            "a span over several lines is underlined to the end of its first",
            "\n\n\n\n\n\n\n\n#[derive(Error)] // why\nunion U {\n    a: u8,\n}\n",
            "error: union as errors are not supported\n --> t.rs:9:1\n  |\n\
             9 | #[derive(Error)] // why\n  | ^^^^^^^^^^^^^^^^^^^^^^^\n\n",
        ),
    ];
    for (what, source, expected) in cases {
        let out = run_files("diag", &[("t.rs", source.as_bytes())], &["--check", "t.rs"]);
        assert_eq!(text(&out.stdout), *expected, "{what}");
        assert_eq!(out.status.code(), Some(1), "{what}");
    }
}

#[test]
fn exit_codes_and_bad_input() {
    const GOOD: &[u8] = b"#[derive(Error)]\n#[error(\"fine\")]\npub struct Fine;\n";
    const REJECTED: &[u8] =
        b"#[derive(Error)]\npub enum E {\n    #[error(\"a\")]\n    A,\n    B,\n}\n";
    // (what, files, args, exit code, text expected in stdout, in stderr)
    type Case<'a> = (
        &'a str,
        &'a [(&'a str, &'a [u8])],
        &'a [&'a str],
        i32,
        &'a str,
        &'a str,
    );
    let cases: &[Case] = &[
        (
            "accepted",
            &[("a.rs", GOOD)],
            &["--check", "a.rs"],
            0,
            "",
            "",
        ),
        (
            "nothing derives Error",
            &[("a.rs", b"struct S;\nenum E {}\n")],
            &["a.rs"],
            0,
            "",
            "",
        ),
        (
            "rejected",
            &[("a.rs", REJECTED)],
            &["--check", "a.rs"],
            1,
            "error: missing #[error(\"...\")] display attribute",
            "",
        ),
        (
            "rejected, expanding",
            &[("a.rs", REJECTED)],
            &["--no-rustfmt", "a.rs"],
            1,
            "// ---- E (line 2) ----\nerror:",
            "",
        ),
        (
            "parse-only accepts what only validation rejects",
            &[("a.rs", REJECTED)],
            &["--parse-only", "a.rs"],
            0,
            "",
            "",
        ),
        (
            "parse-only reports any item that does not parse",
            &[("a.rs", b"enum E { A(u8 u8) }\n")],
            &["--parse-only", "a.rs"],
            1,
            " --> a.rs:1:15",
            "",
        ),
        (
            "missing file",
            &[],
            &["gone.rs"],
            2,
            "",
            "error: gone.rs: cannot read: ",
        ),
        ("an empty folder", &[], &["."], 0, "", ""),
        (
            "checking an empty folder checks nothing",
            &[],
            &["--check", "."],
            2,
            "",
            "error: no .rs file found: nothing was checked\n",
        ),
        (
            "parsing a folder without Rust files parses nothing",
            &[("notes.txt", b"struct S;\n")],
            &["--parse-only", "."],
            2,
            "",
            "error: no .rs file found: nothing was checked\n",
        ),
        (
            "a path through a file",
            &[("a.rs", GOOD)],
            &["a.rs/b.rs", "a.rs"],
            2,
            "// ---- Fine",
            "error: a.rs/b.rs: cannot read: ",
        ),
        (
            "binary",
            &[("a.rs", b"\x7fELF\x02\x01\x01\0\0\0"), ("b.rs", GOOD)],
            &["a.rs", "b.rs"],
            2,
            "// ---- Fine",
            "error: a.rs: binary file, not read\n",
        ),
        (
            "invalid UTF-8",
            &[("a.rs", b"// ok\nfn \xC3\x28() {}\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:2:4: stream did not contain valid UTF-8\n",
        ),
        (
            "overlong UTF-8",
            &[("a.rs", b"fn \xC0\xAF() {}\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:1:4: stream did not contain valid UTF-8\n",
        ),
        (
            "unterminated string",
            &[("a.rs", b"const S: &str = \"abc;\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:1:17: unterminated double quote string\n",
        ),
        (
            "unterminated comment",
            &[("a.rs", b"fn f() {}\n  /* /* */\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:2:3: unterminated block comment\n",
        ),
        (
            "unclosed delimiter",
            &[("a.rs", b"fn f() {\n    (1, 2)\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:1:8: this file contains an unclosed delimiter\n",
        ),
        (
            "mismatched delimiter",
            &[("a.rs", b"fn f() { (] }\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:1:11: mismatched closing delimiter: `]`\n",
        ),
        (
            "stray delimiter",
            &[("a.rs", b"fn f() {}\n}\n")],
            &["a.rs"],
            2,
            "",
            "error: a.rs:2:1: unexpected closing delimiter: `}`\n",
        ),
        (
            "the other files are still processed",
            &[("bad.rs", b"\"open"), ("b.rs", REJECTED)],
            &["--check", "bad.rs", "b.rs"],
            2,
            " --> b.rs:5:5",
            "error: bad.rs:1:1: unterminated double quote string\n",
        ),
        (
            "several files are told apart",
            &[("a.rs", GOOD), ("b.rs", GOOD)],
            &["--no-rustfmt", "a.rs", "b.rs"],
            0,
            "}\n\n// ==== b.rs ====\n// ---- Fine (line 3) ----\n",
            "",
        ),
        (
            "no files",
            &[],
            &[],
            2,
            "",
            "error: no input files\nusage: kestrix-expand",
        ),
        (
            "unknown option",
            &[],
            &["--fast", "a.rs"],
            2,
            "",
            "error: unknown option `--fast`\nusage:",
        ),
        (
            "a flag takes no value",
            &[],
            &["--check=yes", "a.rs"],
            2,
            "",
            "error: unknown option `--check=yes`\nusage:",
        ),
        (
            "unknown colour choice",
            &[],
            &["--color", "blue", "a.rs"],
            2,
            "",
            "error: unknown colour choice `blue`\nusage:",
        ),
        (
            "unknown message format",
            &[],
            &["--message-format=xml", "a.rs"],
            2,
            "",
            "error: unknown message format `xml`\nusage:",
        ),
        (
            "a timeout is a number of seconds",
            &[],
            &["--rustfmt-timeout=soon", "a.rs"],
            2,
            "",
            "error: `--rustfmt-timeout` takes seconds, not `soon`\nusage:",
        ),
        ("help", &[], &["--help"], 0, "usage: kestrix-expand", ""),
    ];
    for (what, files, args, code, stdout, stderr) in cases {
        let out = run_files("exit", files, args);
        let (out_text, err_text) = (text(&out.stdout), without_summary(&out.stderr));
        assert_eq!(
            out.status.code(),
            Some(*code),
            "{what}: stdout {out_text:?} stderr {err_text:?}"
        );
        if stdout.is_empty() {
            assert_eq!(out_text, "", "{what}");
        } else {
            assert!(out_text.contains(stdout), "{what}: stdout {out_text:?}");
        }
        if stderr.is_empty() {
            assert_eq!(err_text, "", "{what}");
        } else {
            assert!(err_text.starts_with(stderr), "{what}: stderr {err_text:?}");
        }
    }
    // As cargo's tools print it; the paths after it are not read.
    for flag in ["-V", "--version"] {
        let out = run_files("exit", &[], &[flag, "gone.rs"]);
        let version = format!("kestrix-expand {}\n", env!("CARGO_PKG_VERSION"));
        assert_eq!(text(&out.stdout), version, "{flag}");
        assert_eq!(text(&out.stderr), "", "{flag}");
        assert_eq!(out.status.code(), Some(0), "{flag}");
    }
}

#[test]
fn a_dash_reads_standard_input() {
    use std::io::Write;
    use std::process::Stdio;
    let mut child = Command::new(BIN)
        .args(["--check", "-"])
        .stdin(Stdio::piped())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .unwrap();
    child
        .stdin
        .take()
        .unwrap()
        .write_all(b"#[derive(Error)]\n#[error(\"a\")]\nstruct S(#[from] #[from] E);\n")
        .unwrap();
    let out = child.wait_with_output().unwrap();
    assert_eq!(
        text(&out.stdout),
        "error: duplicate #[from] attribute\n --> <stdin>:3:18\n  |\n\
         3 | struct S(#[from] #[from] E);\n  |                  ^^^^^^^\n\n"
    );
    assert_eq!(
        text(&out.stderr),
        "kestrix-expand: 1 file, 0 items accepted, 1 rejected, 0 left unread inside macro calls\n"
    );
    assert_eq!(out.status.code(), Some(1));
}

#[test]
fn the_summary_counts_the_files_read_and_says_when_nothing_was_found() {
    const TWO: &[u8] = b"#[derive(Error)]\n#[error(\"a\")]\nstruct A;\nstruct NotChecked;\n\
        #[derive(Error)]\nenum E {\n    #[error(\"a\")]\n    A,\n    B,\n}\n";
    const MACRO: &[u8] = b"m! { #[derive(Error)] struct S: u8 {} }\nstruct P(u8 u8);\n";
    let files: &[(&str, &[u8])] = &[
        ("a.rs", TWO),
        ("m.rs", MACRO),
        ("bad.rs", b"\""),
        ("plain.rs", b"struct S;\n"),
        ("none.rs", b"fn f() {}\n"),
    ];
    // (arguments, summary, error lines, exit code): a file that does not
    // lex was read, a missing one was not.
    let cases: &[(&[&str], &str, usize, i32)] = &[
        (
            &["--check", "a.rs", "m.rs", "bad.rs", "gone.rs"],
            "3 files, 1 item accepted, 1 rejected, 1 left unread inside macro calls; \
             1 file could not be read",
            2,
            2,
        ),
        (
            &["--parse-only", "a.rs", "m.rs", "bad.rs", "gone.rs"],
            "3 files, 3 items parsed, 1 rejected, 1 left unread inside macro calls; \
             1 file could not be read",
            2,
            2,
        ),
        (
            &["--check", "plain.rs"],
            "1 file, no item derives Error",
            0,
            0,
        ),
        (
            &["--no-rustfmt", "plain.rs", "none.rs"],
            "2 files, no item derives Error",
            0,
            0,
        ),
        (
            &["--parse-only", "none.rs"],
            "1 file, no struct, enum or union found",
            0,
            0,
        ),
        (
            &["--check", "gone.rs", "lost.rs"],
            "0 files, no item derives Error; 2 files could not be read",
            2,
            2,
        ),
    ];
    for (args, summary, errors, code) in cases {
        let out = run_files("summary", files, args);
        let stderr = text(&out.stderr);
        let last = stderr.lines().last().unwrap_or_default();
        assert_eq!(last, format!("kestrix-expand: {summary}"), "{args:?}");
        assert_eq!(
            stderr.lines().filter(|l| l.starts_with("error: ")).count(),
            *errors,
            "{args:?}: {stderr}"
        );
        assert_eq!(out.status.code(), Some(*code), "{args:?}");
    }
    // Expanding what it finds prints no summary.
    let out = run_files("summary", files, &["--no-rustfmt", "a.rs"]);
    assert_eq!(text(&out.stderr), "");
}

#[test]
fn folders_are_walked_in_order_without_build_output_hidden_folders_or_links() {
    const ITEM: &[u8] = b"#[derive(Error)]\n#[error(\"e\")]\nstruct E;\n";
    let dir = scratch("walk");
    for sub in ["src/b", "src/a/deep", "src/target", "src/.git", "src/z"] {
        fs::create_dir_all(dir.join(sub)).unwrap();
    }
    for file in [
        "top.rs",
        "src/b/x.rs",
        "src/a/deep/y.rs",
        "src/a.rs",
        "src/target/built.rs",
        "src/.git/hidden.rs",
        "src/z/notes.txt",
        "src/Cap.rs",
    ] {
        fs::write(dir.join(file), ITEM).unwrap();
    }
    #[cfg(unix)]
    {
        use std::os::unix::fs::symlink;
        symlink(dir.join("src/b"), dir.join("src/linked")).unwrap();
        symlink(dir.join("top.rs"), dir.join("src/linked.rs")).unwrap();
    }
    let out = run_in(&dir, &["--no-rustfmt", "src", "top.rs"]);
    let files: Vec<String> = text(&out.stdout)
        .lines()
        .filter_map(|l| l.strip_prefix("// ==== "))
        .map(|l| l.trim_end_matches(" ====").replace('\\', "/"))
        .collect();
    assert_eq!(
        files,
        [
            "src/Cap.rs",
            "src/a/deep/y.rs",
            "src/a.rs",
            "src/b/x.rs",
            "top.rs"
        ]
    );
    assert_eq!(text(&out.stderr), "");
    assert_eq!(out.status.code(), Some(0));

    // A folder of one file still names it; a folder named on the command
    // line is walked even when hidden.
    let out = run_in(&dir, &["--no-rustfmt", "src/.git"]);
    assert!(text(&out.stdout).starts_with("// ==== src/.git/hidden.rs ====\n"));
}

#[cfg(unix)]
#[test]
fn an_unreadable_folder_or_file_is_one_error_and_the_rest_goes_on() {
    use std::os::unix::fs::PermissionsExt;
    let dir = scratch("unreadable");
    fs::create_dir_all(dir.join("src/locked")).unwrap();
    fs::write(dir.join("src/locked/x.rs"), "struct X;\n").unwrap();
    fs::write(dir.join("src/secret.rs"), "struct S;\n").unwrap();
    fs::write(dir.join("src/z.rs"), "struct Z(u8 u8);\n").unwrap();
    fs::set_permissions(dir.join("src/locked"), fs::Permissions::from_mode(0o000)).unwrap();
    fs::set_permissions(dir.join("src/secret.rs"), fs::Permissions::from_mode(0o000)).unwrap();
    let mut command = Command::new(BIN);
    if fs::read_dir(dir.join("src/locked")).is_ok() {
        // Permissions do not bind this user (root): run as one they bind.
        let runuser = Path::new("/usr/sbin/runuser");
        if !runuser.exists() {
            return;
        }
        let bin = dir.join("kestrix-expand");
        fs::copy(BIN, &bin).unwrap();
        command = Command::new(runuser);
        command.args(["-u", "nobody", "--"]).arg(&bin);
    }
    let out = command
        .args(["--parse-only", "src"])
        .current_dir(&dir)
        .output()
        .unwrap();
    let stderr = text(&out.stderr);
    let errors: Vec<&str> = stderr
        .lines()
        .filter(|l| l.starts_with("error: "))
        .collect();
    assert_eq!(errors.len(), 2, "{stderr}");
    assert!(
        errors[0].starts_with("error: src/locked: cannot read: "),
        "{stderr}"
    );
    assert!(
        errors[1].starts_with("error: src/secret.rs: cannot read: "),
        "{stderr}"
    );
    assert!(text(&out.stdout).contains(" --> src/z.rs:1:13"), "{stderr}");
    assert_eq!(
        stderr.lines().last().unwrap_or_default(),
        "kestrix-expand: 1 file, 0 items parsed, 1 rejected, 0 left unread inside macro calls; \
         1 file and 1 folder could not be read"
    );
    assert_eq!(out.status.code(), Some(2));
    fs::set_permissions(dir.join("src/locked"), fs::Permissions::from_mode(0o755)).unwrap();
}

/// A directory holding a stand-in `rustfmt` made of `script`; each run
/// adds a line to `runs` beside it.
fn fake_rustfmt(test: &str, script: &str) -> PathBuf {
    let dir = scratch(test);
    let path = dir.join("rustfmt");
    let log = "echo run >>\"$(dirname \"$0\")/runs\"";
    fs::write(&path, format!("#!/bin/sh\n{log}\n{script}\n")).unwrap();
    #[cfg(unix)]
    {
        use std::os::unix::fs::PermissionsExt;
        fs::set_permissions(&path, fs::Permissions::from_mode(0o755)).unwrap();
    }
    dir
}

/// How many times the stand-in in `dir` ran.
fn runs(dir: &Path) -> usize {
    fs::read_to_string(dir.join("runs")).map_or(0, |r| r.lines().count())
}

/// Runs the tool in `dir` with only `rustfmt_dir` and the system's folders
/// on PATH.
fn run_with_rustfmt(rustfmt_dir: &Path, dir: &Path, args: &[&str]) -> Output {
    Command::new(BIN)
        .args(args)
        .current_dir(dir)
        .env("PATH", format!("{}:/usr/bin:/bin", rustfmt_dir.display()))
        .output()
        .unwrap()
}

/// The built-in layout as the stand-in `SHOUT` lays it out.
const SHOUT: &str = "sed 's/^impl/IMPL/'";

fn shouted(builtin: &str) -> String {
    builtin.lines().map(shout).collect()
}

fn shout(line: &str) -> String {
    match line.strip_prefix("impl") {
        Some(rest) => format!("IMPL{rest}\n"),
        None => format!("{line}\n"),
    }
}

/// What a rustfmt that gave up says, once for the whole run.
fn given_up(why: &str, files: usize) -> String {
    let files = if files == 1 {
        "1 file".to_string()
    } else {
        format!("{files} files")
    };
    format!("warning: {why}; the generated code of {files} is shown in the built-in layout\n")
}

#[cfg(unix)]
#[test]
fn generated_code_goes_through_rustfmt_and_falls_back_without_it() {
    let builtin = text(&run_in(&fixtures(), &["--no-rustfmt", "items.rs"]).stdout);

    // Every code segment goes through it, headers and diagnostics do not.
    let dir = fake_rustfmt("upper", SHOUT);
    let out = run_with_rustfmt(&dir, &fixtures(), &["items.rs"]);
    assert_eq!(text(&out.stdout), shouted(&builtin));
    assert_eq!(runs(&dir), 1);

    // A rustfmt that fails on anything, hangs or dies is told of once; one
    // whose output cannot be split back into the items, and none at all,
    // leave the built-in layout as it is.
    let cases = [
        (
            "failing",
            "cat >/dev/null; echo 'error: bad' >&2; exit 1",
            given_up("rustfmt fails (error: bad)", 1),
        ),
        (
            "exiting",
            "exit 127",
            given_up("rustfmt fails (exit status: 127)", 1),
        ),
        (
            "hanging",
            "exec sleep 20",
            given_up("rustfmt did not finish within 0.5 s and was stopped", 1),
        ),
        (
            "dying",
            "head -c 10 >/dev/null; kill -9 $$",
            given_up("rustfmt was killed by signal 9", 1),
        ),
        ("lossy", "grep -v '^// @'", String::new()),
    ];
    for (test, script, stderr) in cases {
        let dir = fake_rustfmt(test, script);
        let args = ["--rustfmt-timeout=0.5", "items.rs"];
        let out = run_with_rustfmt(&dir, &fixtures(), &args);
        assert_eq!(text(&out.stdout), builtin, "{test} rustfmt");
        assert_eq!(text(&out.stderr), stderr, "{test} rustfmt");
        assert_eq!(out.status.code(), Some(1), "{test} rustfmt");
    }
    let out = run_with_rustfmt(&scratch("no-rustfmt"), &fixtures(), &["items.rs"]);
    assert_eq!(text(&out.stdout), builtin, "no rustfmt");
    assert_eq!(text(&out.stderr), "", "no rustfmt");
}

/// Compares long outputs, showing the first line that differs.
fn assert_same_lines(actual: &str, expected: &str) {
    let (mut a, mut e) = (actual.lines(), expected.lines());
    for n in 1.. {
        match (a.next(), e.next()) {
            (None, None) => return,
            (a, e) => assert_eq!(a, e, "line {n}"),
        }
    }
}

/// With the real rustfmt, when it is installed: files laid out in one run
/// read exactly as each laid out alone.
#[test]
fn a_batch_through_rustfmt_gives_what_each_file_gives_alone() {
    let installed = Command::new("rustfmt").arg("--version").output();
    if !installed.map_or(false, |o| o.status.success()) {
        eprintln!("skipped: rustfmt is not installed");
        return;
    }
    let files = ["items.rs", "macro_calls.rs"];
    let together = run_in(&fixtures(), &files);
    let mut alone = String::new();
    for file in files {
        let out = run_in(&fixtures(), &[file]);
        assert_eq!(text(&out.stderr), "", "{file}");
        alone += &format!("// ==== {file} ====\n{}", text(&out.stdout));
    }
    assert_eq!(text(&together.stderr), "");
    assert_same_lines(&text(&together.stdout), &alone);
    assert!(text(&together.stdout) == alone);
    assert_ne!(
        text(&together.stdout),
        text(&run_in(&fixtures(), &["--no-rustfmt", files[0], files[1]]).stdout),
        "rustfmt laid it out"
    );
}

/// A folder `src` of `files` files of `items` error types each, one of
/// them (`poisoned`) with an extra type named `Poison`.
fn many_files(test: &str, files: usize, items: usize, poisoned: Option<usize>) -> PathBuf {
    let dir = scratch(test);
    fs::create_dir_all(dir.join("src")).unwrap();
    for f in 0..files {
        let mut source = String::new();
        for i in 0..items {
            source.push_str(&format!(
                "#[derive(Error)]\n#[error(\"failed {{0}} in {f}\")]\npub struct E{i}(#[from] std::io::Error);\n"
            ));
        }
        if poisoned == Some(f) {
            source.push_str("#[derive(Error)]\n#[error(\"x\")]\npub struct Poison;\n");
        }
        fs::write(dir.join(format!("src/f{f:03}.rs")), source).unwrap();
    }
    dir
}

#[cfg(unix)]
#[test]
fn many_files_share_a_few_rustfmt_runs_and_a_rejected_one_spoils_no_other() {
    // 2.4 MB of generated code: more than one batch.
    const FILES: usize = 100;
    let rejecting = "t=$(mktemp); cat >\"$t\"
if grep -q Poison \"$t\"; then rm -f \"$t\"; echo 'error: expected item' >&2; exit 1; fi
sed 's/^impl/IMPL/' \"$t\"; rm -f \"$t\"";

    // Files in order, each laid out by rustfmt, in a few runs.
    let tree = many_files("batches", FILES, 25, None);
    let builtin = text(&run_in(&tree, &["--no-rustfmt", "src"]).stdout);
    let dir = fake_rustfmt("batches-fmt", rejecting);
    let out = run_with_rustfmt(&dir, &tree, &["src"]);
    assert_eq!(text(&out.stdout), shouted(&builtin));
    assert_eq!(text(&out.stderr), "");
    // Every batch but the last holds 256 KB of code at least.
    let batches = runs(&dir);
    assert!((2..=10).contains(&batches), "{batches} runs");

    // The file it rejects keeps the built-in layout and gets a warning;
    // halving its batch to find it costs a few runs more.
    let tree = many_files("poisoned", FILES, 25, Some(57));
    let builtin = text(&run_in(&tree, &["--no-rustfmt", "src"]).stdout);
    let dir = fake_rustfmt("poisoned-fmt", rejecting);
    let out = run_with_rustfmt(&dir, &tree, &["src"]);
    let mut in_poisoned = false;
    let mut expected = String::new();
    for line in builtin.lines() {
        if let Some(file) = line.strip_prefix("// ==== ") {
            in_poisoned = file == "src/f057.rs ====";
        }
        expected += &if in_poisoned {
            format!("{line}\n")
        } else {
            shout(line)
        };
    }
    assert_same_lines(&text(&out.stdout), &expected);
    assert_eq!(
        text(&out.stderr),
        "warning: src/f057.rs: rustfmt rejects the generated code; \
         it is shown in the built-in layout\n"
    );
    assert_eq!(out.status.code(), Some(0));
    assert!(runs(&dir) <= batches + 1 + 2 * 7, "{} runs", runs(&dir));

    // A rustfmt that hangs or dies is told of once, whatever the batches.
    for (test, script, why) in [
        (
            "hang",
            "exec sleep 20",
            "rustfmt did not finish within 1 s and was stopped",
        ),
        (
            "die",
            "head -c 10 >/dev/null; kill -9 $$",
            "rustfmt was killed by signal 9",
        ),
    ] {
        let dir = fake_rustfmt(test, script);
        let out = run_with_rustfmt(&dir, &tree, &["--rustfmt-timeout", "1", "src"]);
        assert_same_lines(&text(&out.stdout), &builtin);
        assert_eq!(text(&out.stderr), given_up(why, FILES), "{test}");
        assert_eq!(out.status.code(), Some(0), "{test}");
    }
}

/// Rust files of the repository that are meant not to parse, with why.
/// Fuzzing corpora are skipped whole: they hold raw token streams in a
/// notation of their own, not source files.
const MEANT_TO_FAIL: &[(&str, &str)] = &[
    (
        "kestrix/tests/ui/robust_deep_type.rs",
        "nests a type deeper than the parser allows, to check the limit's error",
    ),
    (
        "tests/windows/cases.rs",
        "one item of each diagnostic for the Windows build, the nesting limit's too",
    ),
];

fn rust_files(dir: &Path, out: &mut Vec<PathBuf>) {
    for entry in fs::read_dir(dir).unwrap() {
        let path = entry.unwrap().path();
        let name = path.file_name().unwrap().to_string_lossy().into_owned();
        if path.is_dir() {
            // Build outputs and hidden directories hold no sources of ours.
            let skipped = name.starts_with('.')
                || name.starts_with("target")
                || name.starts_with("build")
                || (name == "corpus" && dir.ends_with("fuzz"));
            if !skipped {
                rust_files(&path, out);
            }
        } else if name.ends_with(".rs") {
            out.push(path);
        }
    }
}

#[test]
fn every_struct_enum_and_union_of_the_repository_parses() {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).parent().unwrap();
    let mut files = Vec::new();
    rust_files(root, &mut files);
    files.sort();
    let relative: Vec<String> = files
        .iter()
        .map(|f| {
            f.strip_prefix(root)
                .unwrap()
                .to_string_lossy()
                .replace('\\', "/")
        })
        .collect();
    assert!(relative
        .iter()
        .any(|f| f == "kestrix-expand/tests/fixtures/items.rs"));

    let mut args = vec!["--parse-only"];
    args.extend(relative.iter().map(String::as_str));
    let out = run_in(root, &args);
    let stdout = text(&out.stdout);
    let stderr = text(&out.stderr);
    assert!(
        stderr.starts_with("kestrix-expand: ") && stderr.lines().count() == 1,
        "every file lexes: {stderr}"
    );
    let mut failed: Vec<&str> = stdout
        .lines()
        .filter_map(|l| l.trim_start().strip_prefix("--> "))
        .map(|l| l.split(':').next().unwrap())
        .collect();
    failed.dedup();
    let expected: Vec<&str> = MEANT_TO_FAIL
        .iter()
        .map(|(f, _)| *f)
        .filter(|f| relative.iter().any(|r| r == f))
        .collect();
    assert_eq!(failed, expected, "files that do not parse:\n{stdout}");
    assert_eq!(
        out.status.code(),
        Some(if expected.is_empty() { 0 } else { 1 })
    );
}

/// Just enough JSON to check the tool's output: objects keep their order.
#[derive(Debug, PartialEq)]
enum Json {
    Null,
    Bool(bool),
    Num(u64),
    Str(String),
    Arr(Vec<Json>),
    Obj(Vec<(String, Json)>),
}

impl Json {
    fn parse(text: &str) -> Json {
        let mut at = 0;
        let value = Json::value(text.as_bytes(), &mut at);
        assert_eq!(at, text.len(), "trailing text after JSON in {text:?}");
        value
    }

    fn value(s: &[u8], at: &mut usize) -> Json {
        let literal = |at: &mut usize, word: &str, value: Json| {
            assert!(s[*at..].starts_with(word.as_bytes()), "bad JSON at {at}");
            *at += word.len();
            value
        };
        match s[*at] {
            b'n' => literal(at, "null", Json::Null),
            b't' => literal(at, "true", Json::Bool(true)),
            b'f' => literal(at, "false", Json::Bool(false)),
            b'"' => Json::Str(Json::string(s, at)),
            b'[' => {
                *at += 1;
                let mut items = Vec::new();
                while s[*at] != b']' {
                    items.push(Json::value(s, at));
                    if s[*at] == b',' {
                        *at += 1;
                    }
                }
                *at += 1;
                Json::Arr(items)
            }
            b'{' => {
                *at += 1;
                let mut fields = Vec::new();
                while s[*at] != b'}' {
                    let key = Json::string(s, at);
                    assert_eq!(s[*at], b':');
                    *at += 1;
                    fields.push((key, Json::value(s, at)));
                    if s[*at] == b',' {
                        *at += 1;
                    }
                }
                *at += 1;
                Json::Obj(fields)
            }
            _ => {
                let start = *at;
                while s[*at].is_ascii_digit() {
                    *at += 1;
                }
                Json::Num(
                    std::str::from_utf8(&s[start..*at])
                        .unwrap()
                        .parse()
                        .unwrap(),
                )
            }
        }
    }

    fn string(s: &[u8], at: &mut usize) -> String {
        assert_eq!(s[*at], b'"');
        *at += 1;
        let mut out = Vec::new();
        loop {
            match s[*at] {
                b'"' => break,
                b'\\' => {
                    *at += 1;
                    match s[*at] {
                        b'n' => out.push(b'\n'),
                        b't' => out.push(b'\t'),
                        b'r' => out.push(b'\r'),
                        b'u' => {
                            let hex = std::str::from_utf8(&s[*at + 1..*at + 5]).unwrap();
                            let c = char::from_u32(u32::from_str_radix(hex, 16).unwrap()).unwrap();
                            out.extend(c.to_string().bytes());
                            *at += 4;
                        }
                        c @ (b'"' | b'\\' | b'/') => out.push(c),
                        c => panic!("bad escape \\{}", c as char),
                    }
                }
                c => {
                    assert!(c >= 0x20, "raw control character in a JSON string");
                    out.push(c);
                }
            }
            *at += 1;
        }
        *at += 1;
        String::from_utf8(out).unwrap()
    }

    fn get(&self, key: &str) -> &Json {
        match self {
            Json::Obj(fields) => &fields.iter().find(|(k, _)| k == key).unwrap().1,
            _ => panic!("not an object: {self:?}"),
        }
    }

    fn keys(&self) -> Vec<&str> {
        match self {
            Json::Obj(fields) => fields.iter().map(|(k, _)| k.as_str()).collect(),
            _ => panic!("not an object: {self:?}"),
        }
    }
}

/// A span's `text` as rustc writes it: (line, highlight start, end).
fn span_lines(lines: &[(&str, u64, u64)]) -> Json {
    let line = |&(text, start, end): &(&str, u64, u64)| {
        Json::Obj(vec![
            ("text".to_string(), Json::Str(text.to_string())),
            ("highlight_start".to_string(), Json::Num(start)),
            ("highlight_end".to_string(), Json::Num(end)),
        ])
    };
    Json::Arr(lines.iter().map(line).collect())
}

#[test]
fn json_diagnostics_have_rustc_s_shape() {
    // A character of two bytes and a tab before the span on its line, quotes
    // and a backslash in the rendered text; a byte order mark shifts bytes,
    // not columns.
    let rust =
        "#[derive(Error)]\npub enum E {\n    #[error(\"a\\\\b\")]\n    A,\n\t/* é */ B,\n}\n";
    let b = rust.find("B,").unwrap();
    for (what, bom) in [("plain", ""), ("with a byte order mark", "\u{feff}")] {
        let source = format!("{bom}{rust}");
        let files: &[(&str, &[u8])] = &[("e.rs", source.as_bytes())];
        let human = run_files("json", files, &["--check", "e.rs"]);
        let out = run_files("json", files, &["--check", "--message-format=json", "e.rs"]);
        assert_eq!(out.status.code(), Some(1), "{what}");
        let stdout = text(&out.stdout);
        assert_eq!(
            stdout.lines().count(),
            1,
            "{what}: one object a line: {stdout}"
        );
        let d = Json::parse(stdout.trim_end_matches('\n'));
        assert_eq!(
            d.keys(),
            [
                "$message_type",
                "message",
                "code",
                "level",
                "spans",
                "children",
                "rendered"
            ],
            "{what}"
        );
        let str = |s: &str| Json::Str(s.to_string());
        assert_eq!(*d.get("$message_type"), str("diagnostic"));
        assert_eq!(
            *d.get("message"),
            str("missing #[error(\"...\")] display attribute")
        );
        assert_eq!(*d.get("code"), Json::Null);
        assert_eq!(*d.get("level"), str("error"));
        assert_eq!(*d.get("children"), Json::Arr(vec![]));
        assert_eq!(*d.get("rendered"), Json::Str(text(&human.stdout)), "{what}");
        let spans = match d.get("spans") {
            Json::Arr(spans) => spans,
            other => panic!("spans: {other:?}"),
        };
        assert_eq!(spans.len(), 1);
        let byte = (b + bom.len()) as u64;
        let expected = [
            ("file_name", str("e.rs")),
            ("byte_start", Json::Num(byte)),
            ("byte_end", Json::Num(byte + 1)),
            ("line_start", Json::Num(5)),
            ("line_end", Json::Num(5)),
            ("column_start", Json::Num(10)),
            ("column_end", Json::Num(11)),
            ("is_primary", Json::Bool(true)),
            ("text", span_lines(&[("\t/* é */ B,", 10, 11)])),
            ("label", Json::Null),
            ("suggested_replacement", Json::Null),
            ("suggestion_applicability", Json::Null),
            ("expansion", Json::Null),
        ];
        let keys: Vec<&str> = expected.iter().map(|(k, _)| *k).collect();
        assert_eq!(spans[0].keys(), keys, "{what}");
        for (key, value) in &expected {
            assert_eq!(spans[0].get(key), value, "{what}: {key}");
        }
    }

    // A span over several lines lists each, the middle ones whole.
    let union = "#[derive(Error)] // why\nunion U {\n    a: u8,\n}\n";
    let files: &[(&str, &[u8])] = &[("u.rs", union.as_bytes())];
    let out = run_files("json", files, &["--check", "--message-format=json", "u.rs"]);
    let d = Json::parse(text(&out.stdout).trim_end_matches('\n'));
    let span = match d.get("spans") {
        Json::Arr(spans) => &spans[0],
        other => panic!("spans: {other:?}"),
    };
    let lines = [
        ("#[derive(Error)] // why", 1, 24),
        ("union U {", 1, 10),
        ("    a: u8,", 1, 11),
        ("}", 1, 2),
    ];
    assert_eq!(*span.get("text"), span_lines(&lines));
    assert_eq!(*span.get("line_end"), Json::Num(4));
    assert_eq!(*span.get("column_end"), Json::Num(2));

    // Expanding prints no code, only the notes of unread macro input; an
    // unlexable file stays an error line on stderr.
    let files: &[(&str, &[u8])] = &[
        ("m.rs", b"m! { #[derive(Error)] struct S: u8 {} }\n#[derive(Error)]\n#[error(\"ok\")]\nstruct Fine;\n"),
        ("bad.rs", b"\"open"),
    ];
    let out = run_files(
        "json",
        files,
        &["--message-format", "json", "m.rs", "bad.rs"],
    );
    let stdout = text(&out.stdout);
    assert_eq!(stdout.lines().count(), 1, "{stdout}");
    let note = Json::parse(stdout.trim_end_matches('\n'));
    assert_eq!(*note.get("level"), Json::Str("note".to_string()));
    match note.get("rendered") {
        Json::Str(r) => assert!(
            r.starts_with("note: m.rs:1:31: not read: macro input"),
            "{r}"
        ),
        other => panic!("rendered: {other:?}"),
    }
    assert_eq!(
        text(&out.stderr),
        "error: bad.rs:1:1: unterminated double quote string\n"
    );
    assert_eq!(out.status.code(), Some(2));
}

/// Whether `out` holds a terminal colour escape.
fn coloured(out: &[u8]) -> bool {
    out.windows(2).any(|w| w == b"\x1b[")
}

#[test]
fn colours_when_asked() {
    const REJECTED: &[u8] = b"#[derive(Error)]\nstruct S(#[from] #[from] E);\n";
    let files: &[(&str, &[u8])] = &[("a.rs", REJECTED)];
    // (what, arguments, NO_COLOR, coloured); the output here is a pipe.
    let cases: &[(&str, &[&str], &str, bool)] = &[
        ("auto, on a pipe", &[], "", false),
        ("always", &["--color=always"], "", true),
        (
            "always, whatever NO_COLOR says",
            &["--color", "always"],
            "1",
            true,
        ),
        ("never", &["--color=never"], "", false),
    ];
    for (what, args, no_color, expected) in cases {
        let dir = scratch("colour");
        for (name, contents) in files {
            fs::write(dir.join(name), contents).unwrap();
        }
        let out = Command::new(BIN)
            .args(*args)
            .args(["--check", "a.rs", "gone.rs"])
            .current_dir(&dir)
            .env("NO_COLOR", no_color)
            .output()
            .unwrap();
        assert_eq!(coloured(&out.stdout), *expected, "{what}: diagnostics");
        let error_line = out.stderr.split(|&b| b == b'\n').next().unwrap();
        assert_eq!(coloured(error_line), *expected, "{what}: error line");
        let plain = text(&out.stdout)
            .replace("\x1b[1m", "")
            .replace("\x1b[0m", "");
        let plain = plain
            .replace("\x1b[38;5;9m", "")
            .replace("\x1b[38;5;12m", "");
        assert!(
            plain.starts_with("error: duplicate #[from] attribute\n --> a.rs:2:18\n"),
            "{what}"
        );
    }
}

/// On a terminal (a pseudo-terminal made by util-linux's `script`, when it is
/// installed) `auto` colours unless NO_COLOR is set to something.
#[cfg(target_os = "linux")]
#[test]
fn auto_colours_a_terminal_unless_no_color() {
    let script = Path::new("/usr/bin/script");
    if !script.exists() {
        return;
    }
    let dir = scratch("tty");
    fs::write(
        dir.join("a.rs"),
        b"#[derive(Error)]\nstruct S(#[from] #[from] E);\n",
    )
    .unwrap();
    for (no_color, expected) in [("", true), ("1", false)] {
        let out = Command::new(script)
            .args(["-qec", &format!("{BIN} --check a.rs"), "/dev/null"])
            .current_dir(&dir)
            .env("NO_COLOR", no_color)
            .output()
            .unwrap();
        let stdout = text(&out.stdout);
        assert!(stdout.contains("duplicate #[from] attribute"), "{stdout:?}");
        assert_eq!(
            coloured(&out.stdout),
            expected,
            "NO_COLOR={no_color:?}: {stdout:?}"
        );
    }
}
