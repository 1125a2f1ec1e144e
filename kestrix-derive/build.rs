//! Compiles the engine's C++ sources into a static library with the
//! system's C++ compiler (`$CXX`, else `c++`) and archiver (`$AR`, else
//! `ar`). No crate is involved: one compiler process per translation unit,
//! run in parallel.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{self, Command, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::Instant;

const FLAGS: &[&str] = &["-std=c++17", "-O2", "-fPIC", "-fno-exceptions", "-fno-rtti"];

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    build_engine(&manifest.join("src"));
}

/// Builds the engine whose sources are in `src` (its `.cpp` files and those
/// of `src/syntax`) and tells cargo to link it.
pub fn build_engine(src: &Path) {
    build_engine_with(src, &[]);
}

/// The same, with the `.cpp` files of each directory in `extra_dirs`
/// compiled into the same library (they see the engine's headers and their
/// own). Tools built on the engine use this; the derive itself never does.
pub fn build_engine_with(src: &Path, extra_dirs: &[&Path]) {
    let src = src.to_path_buf();
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));

    for var in ["CXX", "AR", "NM", "CXXFLAGS"] {
        println!("cargo:rerun-if-env-changed={var}");
    }

    // Watching the whole directory notices new files too; an edit that
    // touches no C++ only re-archives, since fresh objects are kept.
    println!("cargo:rerun-if-changed={}", src.display());
    for dir in extra_dirs {
        println!("cargo:rerun-if-changed={}", dir.display());
    }
    let mut units = Vec::new();
    let mut newest_header = None;
    let dirs: Vec<PathBuf> = [src.clone(), src.join("syntax")]
        .into_iter()
        .chain(extra_dirs.iter().map(|d| d.to_path_buf()))
        .collect();
    for dir in &dirs {
        for path in list(dir) {
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") => units.push(path),
                Some("h") => newest_header = newest_header.max(modified(&path)),
                _ => {}
            }
        }
    }
    units.sort();

    // `CXX` may carry a wrapper or leading flags, such as `ccache g++`.
    let cxx = tool("CXX", "c++");
    let mut cxx_words = cxx.split_whitespace().map(String::from);
    let cxx_program = cxx_words.next().unwrap_or_default();
    let cxx_args: Vec<String> = cxx_words.collect();
    if !runs(&cxx_program, &cxx_args, "--version") {
        fail(&format!(
            "kestrix-derive needs a C++17 compiler: none found as `{cxx}`; set CXX to one"
        ));
    }
    let extra: Vec<String> = env::var("CXXFLAGS")
        .map(|f| f.split_whitespace().map(String::from).collect())
        .unwrap_or_default();

    let objects_dir = out.join("engine");
    fs::create_dir_all(&objects_dir).unwrap_or_else(|e| fail(&format!("cannot create {}: {e}", objects_dir.display())));
    // A different compiler or flags invalidate every object.
    let stamp = objects_dir.join("command");
    let command = format!("{cxx} {} {}", FLAGS.join(" "), extra.join(" "));
    let same_command = fs::read_to_string(&stamp).is_ok_and(|c| c == command);
    let objects: Vec<PathBuf> = units
        .iter()
        .map(|unit| {
            let name = unit_name(&src, extra_dirs, unit).replace(['/', '\\'], "_");
            objects_dir.join(name).with_extension("o")
        })
        .collect();

    let _ = fs::remove_file(&stamp);
    let stale: Vec<usize> = (0..units.len())
        .filter(|&i| {
            let built = modified(&objects[i]);
            !same_command || built.is_none() || built < modified(&units[i]).max(newest_header)
        })
        .collect();
    // Every translation unit in parallel, as many at once as cargo allows.
    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .unwrap_or(usize::MAX)
        .min(thread::available_parallelism().map_or(1, |n| n.get()))
        .clamp(1, stale.len().max(1));
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    let times = Mutex::new(Vec::new());
    thread::scope(|s| {
        for _ in 0..jobs {
            s.spawn(|| {
                while let Some(&i) = stale.get(next.fetch_add(1, Ordering::Relaxed)) {
                    let unit = &units[i];
                    let started = Instant::now();
                    let output = Command::new(&cxx_program)
                        .args(&cxx_args)
                        .args(FLAGS)
                        .args(&extra)
                        .arg("-I")
                        .arg(&src)
                        .args(extra_dirs.iter().flat_map(|d| [Path::new("-I"), d]))
                        .arg("-c")
                        .arg(unit)
                        .arg("-o")
                        .arg(&objects[i])
                        .stdin(Stdio::null())
                        .output();
                    let rel = unit_name(&src, extra_dirs, unit);
                    match output {
                        Ok(o) if o.status.success() => {
                            times.lock().unwrap().push((rel, started.elapsed().as_secs_f64()))
                        }
                        Ok(o) => failures
                            .lock()
                            .unwrap()
                            .push(format!("{rel}:\n{}", String::from_utf8_lossy(&o.stderr))),
                        Err(e) => failures.lock().unwrap().push(format!("{rel}: cannot run `{cxx}`: {e}")),
                    }
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        eprintln!("{}", failures.join("\n"));
        fail(&format!(
            "compiling the C++ engine failed in {} unit(s), see the compiler output above",
            failures.len()
        ));
    }
    fs::write(&stamp, &command).unwrap_or_else(|e| fail(&format!("cannot write {}: {e}", stamp.display())));
    // Kept in the build script's output (see `cargo build -vv`).
    let mut times = times.into_inner().unwrap();
    times.sort_by(|a, b| b.1.total_cmp(&a.1));
    for (unit, secs) in &times {
        println!("compiled {unit} in {secs:.2}s");
    }

    let archive = out.join("libkestrix_engine.a");
    let _ = fs::remove_file(&archive);
    let ar = tool("AR", "ar");
    let status = Command::new(&ar).arg("crs").arg(&archive).args(&objects).status();
    match status {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!("`{ar} crs` failed ({s}) archiving the C++ engine")),
        Err(e) => fail(&format!(
            "kestrix-derive needs an archiver: cannot run `{ar}` ({e}); set AR to one"
        )),
    }
    println!("cargo:rustc-link-search=native={}", out.display());
    println!("cargo:rustc-link-lib=static=kestrix_engine");

    // The engine avoids the C++ runtime (no exceptions, RTTI or operator new);
    // link it only if some object still needs it, or if that cannot be told.
    if needs_cxx_runtime(&archive) {
        let os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
        let lib = if matches!(os.as_str(), "macos" | "ios" | "freebsd" | "openbsd") {
            "c++"
        } else {
            "stdc++"
        };
        println!("cargo:rustc-link-lib={lib}");
    }
}

/// A unit's name: its path below the engine's directory, or below its extra
/// directory prefixed by that directory's position.
fn unit_name(src: &Path, extra_dirs: &[&Path], unit: &Path) -> String {
    match unit.strip_prefix(src) {
        Ok(rel) => rel.to_string_lossy().into_owned(),
        Err(_) => {
            let (i, dir) = extra_dirs
                .iter()
                .enumerate()
                .find(|(_, d)| unit.starts_with(d))
                .expect("a unit lies in one of the source directories");
            format!("extra{i}/{}", unit.strip_prefix(dir).unwrap().to_string_lossy())
        }
    }
}

fn list(dir: &Path) -> Vec<PathBuf> {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| fail(&format!("cannot read {}: {e}", dir.display())));
    entries.filter_map(|e| e.ok().map(|e| e.path())).collect()
}

fn modified(path: &Path) -> Option<std::time::SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

fn tool(var: &str, default: &str) -> String {
    env::var(var)
        .ok()
        .filter(|v| !v.trim().is_empty())
        .unwrap_or_else(|| default.to_string())
}

fn runs(program: &str, args: &[String], arg: &str) -> bool {
    Command::new(program)
        .args(args)
        .arg(arg)
        .stdin(Stdio::null())
        .stdout(Stdio::null())
        .stderr(Stdio::null())
        .status()
        .is_ok_and(|s| s.success())
}

/// Whether the archive refers to a symbol of the C++ runtime (operator new
/// or delete, the `std` namespace, type info, the ABI helpers) that none of
/// its own objects defines. The engine's own symbols don't count, even while
/// one is still missing.
fn needs_cxx_runtime(archive: &Path) -> bool {
    const RUNTIME: &[&str] = &[
        "_Zn", "_Zd", "_ZSt", "_ZNSt", "_ZNKSt", "_ZTI", "_ZTV", "_ZTS", "__cxa", "__gxx",
    ];
    let nm = tool("NM", "nm");
    let Ok(out) = Command::new(&nm).arg(archive).stderr(Stdio::null()).output() else {
        return true;
    };
    if !out.status.success() {
        return true;
    }
    let text = String::from_utf8_lossy(&out.stdout);
    let mut defined = std::collections::HashSet::new();
    let mut undefined = Vec::new();
    for line in text.lines() {
        match line.split_whitespace().collect::<Vec<_>>().as_slice() {
            ["U", sym] => undefined.push(*sym),
            [_, _, sym] => {
                defined.insert(*sym);
            }
            _ => {}
        }
    }
    undefined
        .iter()
        .any(|s| !defined.contains(s) && RUNTIME.iter().any(|p| s.starts_with(p)))
}

/// Stops the build with one message, shown by cargo as the build's error.
fn fail(message: &str) -> ! {
    println!("cargo::error={message}");
    process::exit(1);
}
