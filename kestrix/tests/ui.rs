//! Compile-fail cases: every `tests/ui/*.rs` is compiled by rustc against the
//! kestrix library that cargo built for this test, and its diagnostics are
//! compared with `tests/ui/<case>.stderr`, one `LINE:COL: level: message` per
//! line, exactly, so a second error shows. Set `KESTRIX_BLESS=1` to rewrite
//! the expected files from the actual output (never with more than one error).

use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::time::{Duration, Instant, SystemTime};

const CASE_TIMEOUT: Duration = Duration::from_secs(120);

struct Toolchain {
    rustc: OsString,
    kestrix_rlib: PathBuf,
    deps: PathBuf,
}

struct Outcome {
    name: String,
    expected_path: PathBuf,
    expected: Option<String>,
    actual: String,
}

#[test]
fn ui() {
    let toolchain = toolchain();
    let cases_dir = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/ui");
    let mut cases: Vec<PathBuf> = fs::read_dir(&cases_dir)
        .unwrap_or_else(|e| panic!("cannot read {}: {e}", cases_dir.display()))
        .map(|entry| entry.unwrap().path())
        .filter(|p| p.extension().is_some_and(|ext| ext == "rs"))
        .collect();
    cases.sort();
    assert!(!cases.is_empty(), "no cases in {}", cases_dir.display());

    let scratch = std::env::temp_dir().join(format!("kestrix-ui-{}", std::process::id()));
    let outcomes = run_all(&toolchain, &cases, &scratch);
    let _ = fs::remove_dir_all(&scratch);

    let bless = std::env::var_os("KESTRIX_BLESS").is_some_and(|v| v == "1");
    let mut failed = Vec::new();
    for outcome in &outcomes {
        if outcome.expected.as_deref() == Some(outcome.actual.as_str()) {
            continue;
        }
        // A rejected item gives one error; blessing must not adopt a cascade.
        let errors = outcome.actual.lines().filter(|l| is_error(l)).count();
        if bless && errors <= 1 {
            fs::write(&outcome.expected_path, &outcome.actual).unwrap();
            eprintln!("blessed {}", outcome.expected_path.display());
            continue;
        }
        match &outcome.expected {
            _ if bless => eprintln!(
                "\n{}: not blessed, {errors} errors where one is expected:\n{}",
                outcome.name, outcome.actual
            ),
            None => eprintln!(
                "\n{}: no {} (run with KESTRIX_BLESS=1 to create it); actual:\n{}",
                outcome.name,
                outcome.expected_path.display(),
                outcome.actual
            ),
            Some(expected) => eprintln!(
                "\n{}: diagnostics differ (-expected +actual):\n{}",
                outcome.name,
                diff(expected, &outcome.actual)
            ),
        }
        failed.push(outcome.name.as_str());
    }
    assert!(
        failed.is_empty(),
        "{} of {} ui cases failed: {}",
        failed.len(),
        outcomes.len(),
        failed.join(", ")
    );
}

fn toolchain() -> Toolchain {
    // The test executable lives in target/<profile>/deps, beside the rlib that
    // cargo built for it and the proc-macro that rlib was built against.
    // Other toolchains (a nightly run) leave their own builds there too, so
    // the rlib must name this compiler's version.
    let exe = std::env::current_exe().expect("current_exe");
    let deps = exe.parent().expect("deps directory").to_path_buf();
    let rustc = rustc();
    let version = rustc_version(&rustc);
    let kestrix_rlib = newest(&deps, "libkestrix-", ".rlib", |path| {
        let bytes = fs::read(path).unwrap_or_default();
        bytes
            .windows(version.len())
            .any(|w| w == version.as_bytes())
    });
    let derive_prefix = format!("{}kestrix_derive-", std::env::consts::DLL_PREFIX);
    newest(&deps, &derive_prefix, std::env::consts::DLL_SUFFIX, |_| {
        true
    });
    Toolchain {
        rustc,
        kestrix_rlib,
        deps,
    }
}

// The compiler of the toolchain that built this test: `RUSTC` when set, else
// the rustc beside the running cargo, else the one on PATH.
fn rustc() -> OsString {
    if let Some(rustc) = std::env::var_os("RUSTC") {
        return rustc;
    }
    if let Some(cargo) = std::env::var_os("CARGO") {
        let sibling =
            Path::new(&cargo).with_file_name(format!("rustc{}", std::env::consts::EXE_SUFFIX));
        if sibling.is_file() {
            return sibling.into_os_string();
        }
    }
    "rustc".into()
}

// `rustc 1.95.0 (59807616e 2026-04-14)`, as recorded in the crates it builds.
fn rustc_version(rustc: &OsString) -> String {
    let output = Command::new(rustc)
        .arg("-V")
        .output()
        .unwrap_or_else(|e| panic!("cannot run {rustc:?}: {e}"));
    String::from_utf8_lossy(&output.stdout).trim().to_string()
}

fn newest(dir: &Path, prefix: &str, suffix: &str, fits: impl Fn(&Path) -> bool) -> PathBuf {
    let mut best: Option<(SystemTime, PathBuf)> = None;
    for entry in fs::read_dir(dir).unwrap().flatten() {
        let name = entry.file_name();
        let name = name.to_string_lossy();
        if !name.starts_with(prefix) || !name.ends_with(suffix) || !fits(&entry.path()) {
            continue;
        }
        let modified = entry.metadata().and_then(|m| m.modified()).unwrap();
        if best.as_ref().is_none_or(|(t, _)| modified > *t) {
            best = Some((modified, entry.path()));
        }
    }
    match best {
        Some((_, path)) => path,
        None => panic!(
            "no {prefix}*{suffix} of this toolchain in {}; build with cargo test",
            dir.display()
        ),
    }
}

fn run_all(toolchain: &Toolchain, cases: &[PathBuf], scratch: &Path) -> Vec<Outcome> {
    let next = AtomicUsize::new(0);
    let outcomes = Mutex::new(Vec::new());
    let workers = std::thread::available_parallelism().map_or(2, |n| n.get().min(4));
    std::thread::scope(|scope| {
        for _ in 0..workers {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                let Some(case) = cases.get(i) else { break };
                let outcome = run_case(toolchain, case, scratch);
                outcomes.lock().unwrap().push(outcome);
            });
        }
    });
    let mut outcomes = outcomes.into_inner().unwrap();
    outcomes.sort_by(|a, b| a.name.cmp(&b.name));
    outcomes
}

fn run_case(toolchain: &Toolchain, case: &Path, scratch: &Path) -> Outcome {
    let name = case.file_stem().unwrap().to_string_lossy().into_owned();
    let source = fs::read_to_string(case).unwrap();
    let crate_type = if source.contains("fn main(") {
        "bin"
    } else {
        "lib"
    };
    let out_dir = scratch.join(&name);
    fs::create_dir_all(&out_dir).unwrap();

    let mut extern_arg = OsString::from("kestrix=");
    extern_arg.push(&toolchain.kestrix_rlib);
    let mut deps_arg = OsString::from("dependency=");
    deps_arg.push(&toolchain.deps);
    let stderr_path = out_dir.join("stderr");
    let mut child = Command::new(&toolchain.rustc)
        .arg(case)
        .args(["--edition", "2021", "--crate-type", crate_type])
        .args(["--crate-name", &name.replace('-', "_")])
        .args([
            "--emit",
            "metadata",
            "--error-format",
            "short",
            "--color",
            "never",
        ])
        .arg("--out-dir")
        .arg(&out_dir)
        .arg("--extern")
        .arg(extern_arg)
        .arg("-L")
        .arg(deps_arg)
        .stdout(Stdio::null())
        .stderr(fs::File::create(&stderr_path).unwrap())
        .spawn()
        .unwrap_or_else(|e| panic!("cannot run {:?}: {e}", toolchain.rustc));

    // A derive that hangs must fail its case, not the whole run.
    let deadline = Instant::now() + CASE_TIMEOUT;
    let actual = loop {
        if child.try_wait().unwrap().is_some() {
            let stderr = fs::read(&stderr_path).unwrap();
            break normalize(&String::from_utf8_lossy(&stderr), case);
        }
        if Instant::now() > deadline {
            let _ = child.kill();
            let _ = child.wait();
            break format!("rustc did not finish within {} s\n", CASE_TIMEOUT.as_secs());
        }
        std::thread::sleep(Duration::from_millis(10));
    };

    let expected_path = case.with_extension("stderr");
    Outcome {
        expected: fs::read_to_string(&expected_path).ok(),
        actual,
        name,
        expected_path,
    }
}

// Keeps one line per diagnostic, `LINE:COL: level: message`, with the case's
// path removed and rustc's closing summaries dropped.
fn normalize(stderr: &str, case: &Path) -> String {
    let case_prefix = format!("{}:", case.display());
    let dir = case.parent().unwrap().display().to_string();
    let mut out = String::new();
    for line in stderr.lines() {
        let line = line.trim_end();
        if line.is_empty() || is_summary(line) {
            continue;
        }
        let line = line.strip_prefix(&case_prefix).unwrap_or(line);
        out.push_str(&line.replace(&dir, "$DIR"));
        out.push('\n');
    }
    out
}

// `LINE:COL: error: ...` or `LINE:COL: error[E0277]: ...`, or without a place.
fn is_error(line: &str) -> bool {
    let rest = line
        .trim_start_matches(|c: char| c.is_ascii_digit() || c == ':')
        .trim_start();
    rest.starts_with("error:") || rest.starts_with("error[")
}

fn is_summary(line: &str) -> bool {
    line.starts_with("error: aborting due to")
        || line.starts_with("Some errors have detailed explanations")
        || line.starts_with("For more information about")
        || (line.starts_with("warning: ") && line.ends_with(" emitted"))
}

// A line diff of the longest common subsequence; cases are short.
fn diff(expected: &str, actual: &str) -> String {
    let a: Vec<&str> = expected.lines().collect();
    let b: Vec<&str> = actual.lines().collect();
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] {
                lcs[i + 1][j + 1] + 1
            } else {
                lcs[i + 1][j].max(lcs[i][j + 1])
            };
        }
    }
    let (mut i, mut j) = (0, 0);
    let mut out = String::new();
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            out += &format!("  {}\n", a[i]);
            i += 1;
            j += 1;
        } else if i < a.len() && (j == b.len() || lcs[i + 1][j] >= lcs[i][j + 1]) {
            out += &format!("- {}\n", a[i]);
            i += 1;
        } else {
            out += &format!("+ {}\n", b[j]);
            j += 1;
        }
    }
    out
}
