//! The build script's choice of compiler, archiver and flags for each host
//! family, with made-up environments, and a real cl-style build of the
//! engine with clang-cl and llvm-lib where they are installed.

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::{Host, Style, System, Toolchain};
use std::collections::HashMap;
use std::ffi::OsStr;
use std::path::{Path, PathBuf};
use std::process::Command;

/// A machine that exists only in the test: variables, files, folders, the
/// output of programs, and a PATH.
#[derive(Default)]
struct Fake {
    vars: HashMap<String, String>,
    files: Vec<PathBuf>,
    texts: HashMap<PathBuf, String>,
    outputs: HashMap<PathBuf, String>,
    path: Vec<PathBuf>,
    windows: bool,
}

impl Fake {
    fn new(windows: bool) -> Fake {
        Fake {
            windows,
            ..Fake::default()
        }
    }
    fn var(mut self, name: &str, value: &str) -> Fake {
        self.vars.insert(name.to_string(), value.to_string());
        self
    }
    fn file(mut self, path: &str) -> Fake {
        self.files.push(PathBuf::from(path));
        self
    }
    fn text(mut self, path: &str, text: &str) -> Fake {
        self.texts.insert(PathBuf::from(path), text.to_string());
        self
    }
    fn output(mut self, program: &str, output: &str) -> Fake {
        self.outputs
            .insert(PathBuf::from(program), output.to_string());
        self.file(program)
    }
    /// Puts the programs on PATH, each in its own folder.
    fn on_path(mut self, programs: &[&str]) -> Fake {
        for program in programs {
            let path = Path::new(program);
            self.path.push(path.parent().unwrap().to_path_buf());
            self.files.push(path.to_path_buf());
        }
        self
    }
}

impl System for Fake {
    fn var(&self, name: &str) -> Option<String> {
        self.vars.get(name).cloned()
    }
    fn find_program(&self, name: &str) -> Option<PathBuf> {
        let file = if self.windows {
            format!("{name}.exe")
        } else {
            name.to_string()
        };
        self.path
            .iter()
            .map(|dir| dir.join(&file))
            .find(|p| self.files.contains(p))
    }
    fn is_file(&self, path: &Path) -> bool {
        self.files.iter().any(|f| f == path)
    }
    fn dir_names(&self, dir: &Path) -> Vec<String> {
        let mut names: Vec<String> = self
            .files
            .iter()
            .filter_map(|f| f.strip_prefix(dir).ok())
            .filter_map(|rest| rest.iter().next())
            .map(|name| name.to_string_lossy().into_owned())
            .collect();
        names.dedup();
        names
    }
    fn read_text(&self, path: &Path) -> Option<String> {
        self.texts.get(path).cloned()
    }
    fn output_of(&self, program: &Path, _: &[&str]) -> Option<String> {
        self.outputs.get(program).cloned()
    }
}

fn host(triple: &str, opt_level: &str, crt_static: bool) -> Host {
    Host {
        triple: triple.to_string(),
        opt_level: opt_level.to_string(),
        crt_static,
    }
}

const LINUX: &str = "x86_64-unknown-linux-gnu";
const DARWIN: &str = "aarch64-apple-darwin";
const MINGW: &str = "x86_64-pc-windows-gnu";
const MSVC: &str = "x86_64-pc-windows-msvc";

fn choose(host: &Host, system: &Fake) -> Toolchain {
    Toolchain::choose(host, system, &[PathBuf::from("/src")]).expect("a toolchain")
}

/// The words of a command, for comparing with the expected ones.
fn words(command: &Command) -> Vec<String> {
    let mut words = vec![command.get_program().to_string_lossy().into_owned()];
    words.extend(command.get_args().map(|a| a.to_string_lossy().into_owned()));
    words
}

fn compile_words(toolchain: &Toolchain) -> Vec<String> {
    words(&toolchain.compile_command(Path::new("u.cpp"), Path::new("u.o")))
}

#[test]
fn variables_choose_in_order_host_triple_underscored_plain() {
    let all = [
        ("HOST_CXX", "host-c++"),
        ("CXX_x86_64-unknown-linux-gnu", "triple-c++"),
        ("CXX_x86_64_unknown_linux_gnu", "underscored-c++"),
        ("CXX", "plain-c++"),
    ];
    let linux = host(LINUX, "0", false);
    for first in 0..all.len() {
        let mut system = Fake::new(false);
        for (name, value) in &all[first..] {
            system = system.var(name, value);
        }
        let toolchain = choose(&linux, &system);
        assert_eq!(toolchain.cxx.program, PathBuf::from(all[first].1));
        assert_eq!(toolchain.cxx.chosen_by.as_deref(), Some(all[first].0));
    }
    // An empty value chooses nothing; AR and CXXFLAGS follow the same order.
    let system = Fake::new(false)
        .var("HOST_CXX", " ")
        .var("CXX", "g++")
        .var("HOST_AR", "host-ar")
        .var("AR", "ar")
        .var("CXXFLAGS_x86_64_unknown_linux_gnu", "-DONE -DTWO")
        .var("CXXFLAGS", "-DIGNORED");
    let toolchain = choose(&linux, &system);
    assert_eq!(toolchain.cxx.program, PathBuf::from("g++"));
    assert_eq!(toolchain.ar.program, PathBuf::from("host-ar"));
    let flags = toolchain.flags.join(" ");
    assert!(
        flags.contains("-fno-rtti -fPIC -fno-asynchronous-unwind-tables -DONE -DTWO -I/src"),
        "{flags}"
    );
    assert!(!flags.contains("IGNORED"));
}

#[test]
fn a_value_is_a_program_with_arguments_unless_it_names_a_file() {
    let linux = host(LINUX, "0", false);
    let toolchain = choose(&linux, &Fake::new(false).var("CXX", "ccache g++ -m64"));
    assert_eq!(
        words(&toolchain.compile_command(Path::new("u.cpp"), Path::new("u.o")))[..3],
        ["ccache", "g++", "-m64"]
    );

    let spaced = "C:/Program Files/LLVM/bin/clang-cl.exe";
    let system = Fake::new(true).var("CXX", spaced).file(spaced);
    let toolchain = choose(&host(MSVC, "0", false), &system);
    assert_eq!(toolchain.cxx.program, PathBuf::from(spaced));
    assert!(toolchain.cxx.args.is_empty());
    assert_eq!(toolchain.style, Style::Msvc);
}

#[test]
fn gnu_style_hosts_pick_their_default_compiler_and_flags() {
    // Host, programs on PATH, the compiler expected, flags that must and
    // must not appear.
    type Case<'a> = (
        &'a str,
        &'a [&'a str],
        &'a str,
        &'a [&'a str],
        &'a [&'a str],
    );
    let cases: &[Case] = &[
        (
            LINUX,
            &["/usr/bin/c++", "/usr/bin/clang++"],
            "/usr/bin/clang++",
            &[
                "-O0",
                "-std=c++17",
                "-fno-exceptions",
                "-fno-rtti",
                "-fPIC",
                "-fno-asynchronous-unwind-tables",
            ],
            &[],
        ),
        (LINUX, &["/usr/bin/g++"], "/usr/bin/g++", &["-fPIC"], &[]),
        (
            DARWIN,
            &["/usr/bin/clang++", "/usr/bin/c++"],
            "/usr/bin/c++",
            &["-fPIC", "-mmacosx-version-min=11.0"],
            &[],
        ),
        // longjmp unwinds on Windows: unwind tables stay.
        (
            MINGW,
            &["C:/mingw64/bin/c++", "C:/mingw64/bin/g++"],
            "C:/mingw64/bin/g++",
            &["-O0", "-fno-exceptions"],
            &["-fno-asynchronous-unwind-tables", "-fPIC"],
        ),
    ];
    for (triple, path, expected, present, absent) in cases {
        let windows = triple.contains("windows");
        let programs: Vec<String> = path
            .iter()
            .map(|p| {
                if windows {
                    format!("{p}.exe")
                } else {
                    p.to_string()
                }
            })
            .collect();
        let programs: Vec<&str> = programs.iter().map(|p| p.as_str()).collect();
        let system = Fake::new(windows)
            .on_path(&programs)
            .var("MACOSX_DEPLOYMENT_TARGET", "11.0");
        let toolchain = choose(&host(triple, "0", false), &system);
        let expected = if windows {
            format!("{expected}.exe")
        } else {
            expected.to_string()
        };
        assert_eq!(toolchain.cxx.program, PathBuf::from(expected), "{triple}");
        assert_eq!(toolchain.style, Style::Gnu);
        let compile = compile_words(&toolchain);
        for flag in *present {
            assert!(
                compile.iter().any(|w| w == flag),
                "{triple}: {flag} missing from {compile:?}"
            );
        }
        for flag in *absent {
            assert!(
                !compile.iter().any(|w| w == flag),
                "{triple}: {flag} in {compile:?}"
            );
        }
        assert_eq!(compile[compile.len() - 4..], ["-c", "u.cpp", "-o", "u.o"]);
        let archive =
            words(&toolchain.archive_command(Path::new("libk.a"), &[PathBuf::from("u.o")]));
        assert_eq!(archive, ["ar", "crs", "libk.a", "u.o"]);
    }
}

#[test]
fn gnu_optimisation_follows_cargo() {
    for (level, flag) in [
        ("0", "-O0"),
        ("1", "-O1"),
        ("2", "-O2"),
        ("3", "-O2"),
        ("s", "-Os"),
        ("z", "-Os"),
    ] {
        let toolchain = choose(
            &host(LINUX, level, false),
            &Fake::new(false).var("CXX", "c++"),
        );
        assert_eq!(toolchain.flags[0], flag);
    }
}

#[test]
fn msvc_command_lines() {
    for (opt, crt_static, optimisation, runtime) in [
        ("0", false, "/Od", "/MD"),
        ("2", true, "/O2", "/MT"),
        ("z", false, "/O1", "/MD"),
    ] {
        let system = Fake::new(true).var("CXX", "cl").var("CXXFLAGS", "/DEXTRA");
        let toolchain = choose(&host(MSVC, opt, crt_static), &system);
        let compile =
            words(&toolchain.compile_command(Path::new("u.cpp"), Path::new(r"out\u.obj")));
        let expected = [
            "cl",
            "/nologo",
            "/std:c++17",
            optimisation,
            runtime,
            "/EHs-c-",
            "/GR-",
            "/utf-8",
            "/DEXTRA",
            "/I/src",
            "/c",
            "u.cpp",
            r"/Foout\u.obj",
        ];
        assert_eq!(compile, expected);
        assert_eq!(toolchain.object_extension(), "obj");
        let archive =
            words(&toolchain.archive_command(Path::new("k.lib"), &[PathBuf::from("u.obj")]));
        assert_eq!(archive, ["lib.exe", "/nologo", "/OUT:k.lib", "u.obj"]);
        // MSVC objects name their runtime; no libstdc++ on Windows.
        assert_eq!(toolchain.cxx_runtime(&host(MSVC, opt, crt_static)), None);
    }
    // A GCC-style compiler for an MSVC host still archives for its linker.
    let toolchain = choose(
        &host(MSVC, "0", false),
        &Fake::new(true).var("CXX", "clang++"),
    );
    assert_eq!(
        (toolchain.style, toolchain.ar_style),
        (Style::Gnu, Style::Msvc)
    );
    assert_eq!(toolchain.ar.program, PathBuf::from("llvm-lib.exe"));
    assert_eq!(
        build_script::archive_name(&host(MSVC, "0", false), "kestrix_engine"),
        "kestrix_engine.lib"
    );
    assert_eq!(
        build_script::archive_name(&host(MINGW, "0", false), "kestrix_engine"),
        "libkestrix_engine.a"
    );

    let system = Fake::new(true).var("CXX", "clang-cl").var("AR", "llvm-lib");
    let toolchain = choose(&host(MSVC, "0", false), &system);
    let archive = words(&toolchain.archive_command(Path::new("k.lib"), &[]));
    assert_eq!(archive, ["llvm-lib", "/nologo", "/OUT:k.lib"]);
}

#[test]
fn msvc_compiler_is_found_on_path_in_a_prompt_or_through_vswhere() {
    let msvc = host(MSVC, "0", false);
    let vs = "C:/VS/2022";
    let tools = format!("{vs}/VC/Tools/MSVC/14.40.1");
    let cl = |tools: &str| format!("{tools}/bin/Hostx64/x64/cl.exe");
    let path_of = |p: &str| PathBuf::from(p);

    // On PATH: taken as it is, with lib.exe beside it.
    let system = Fake::new(true).on_path(&["C:/bin/cl.exe"]);
    let toolchain = choose(&msvc, &system);
    assert_eq!(toolchain.cxx.program, path_of("C:/bin/cl.exe"));
    assert_eq!(toolchain.ar.program, path_of("C:/bin/lib.exe"));
    assert!(toolchain.env.is_empty());

    // A developer prompt's VCToolsInstallDir.
    let system = Fake::new(true)
        .var("VCToolsInstallDir", &tools)
        .file(&cl(&tools));
    assert_eq!(choose(&msvc, &system).cxx.program, path_of(&cl(&tools)));

    // vswhere, the default tools version, and the newest SDK with a C runtime.
    let kits = "C:/Kits/10";
    let system = Fake::new(true)
        .var("ProgramFiles(x86)", "C:/PF86")
        .var("WindowsSdkDir", kits)
        .output(
            "C:/PF86/Microsoft Visual Studio/Installer/vswhere.exe",
            &format!("{vs}\r\n"),
        )
        .text(
            &format!("{vs}/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt"),
            "14.40.1\r\n",
        )
        .file(&cl(&tools))
        .file(&format!("{kits}/Include/10.0.9.0/ucrt/stdlib.h"))
        .file(&format!("{kits}/Include/10.0.22621.0/ucrt/stdlib.h"))
        .file(&format!("{kits}/Include/10.0.30000.0/um/windows.h"));
    let toolchain = choose(&msvc, &system);
    assert_eq!(toolchain.cxx.program, path_of(&cl(&tools)));
    assert_eq!(
        toolchain.ar.program,
        path_of(&format!("{tools}/bin/Hostx64/x64/lib.exe"))
    );
    let env: HashMap<_, _> = toolchain.env.iter().cloned().collect();
    let include = format!("{tools}/include;{kits}/Include/10.0.22621.0/ucrt;{kits}/Include/10.0.22621.0/um;{kits}/Include/10.0.22621.0/shared");
    let lib =
        format!("{tools}/lib/x64;{kits}/Lib/10.0.22621.0/ucrt/x64;{kits}/Lib/10.0.22621.0/um/x64");
    assert_eq!(env["INCLUDE"], include);
    assert_eq!(env["LIB"], lib);
    let command = toolchain.compile_command(Path::new("u.cpp"), Path::new("u.obj"));
    assert!(command
        .get_envs()
        .any(|(k, v)| k == OsStr::new("INCLUDE") && v == Some(OsStr::new(&include))));

    // No Visual Studio: clang-cl and llvm-lib from PATH.
    let system = Fake::new(true).on_path(&["C:/LLVM/bin/clang-cl.exe", "C:/LLVM/bin/llvm-lib.exe"]);
    let toolchain = choose(&msvc, &system);
    assert_eq!(
        (toolchain.style, toolchain.ar_style),
        (Style::Msvc, Style::Msvc)
    );
    assert_eq!(toolchain.ar.program, path_of("C:/LLVM/bin/llvm-lib.exe"));
}

#[test]
fn no_compiler_says_what_was_tried_what_chooses_and_what_to_install() {
    let cases = [
        (LINUX, "tried clang++, c++, g++", "install g++ or clang"),
        (DARWIN, "tried c++, clang++", "xcode-select --install"),
        (MINGW, "tried g++, c++, clang++", "MinGW-w64's g++"),
        (
            MSVC,
            "tried cl.exe, Visual Studio, clang-cl",
            "Visual Studio C++ build tools",
        ),
    ];
    for (triple, tried, install) in cases {
        let message =
            Toolchain::choose(&host(triple, "0", false), &Fake::new(false), &[]).unwrap_err();
        assert!(
            message.starts_with("kestrix-derive needs a C++17 compiler and found none"),
            "{message}"
        );
        assert!(message.contains(tried), "{message}");
        assert!(message.contains(install), "{message}");
        let underscored = triple.replace('-', "_");
        let choosers = format!("choose one with HOST_CXX, CXX_{triple}, CXX_{underscored} or CXX");
        assert!(message.contains(&choosers), "{message}");
    }
}

#[test]
fn user_flags_link_the_platforms_cxx_runtime() {
    for (triple, runtime) in [
        (LINUX, Some("stdc++")),
        (DARWIN, Some("c++")),
        (MINGW, Some("stdc++")),
    ] {
        let h = host(triple, "0", false);
        let plain = choose(&h, &Fake::new(false).var("CXX", "c++"));
        assert_eq!(plain.cxx_runtime(&h), None, "{triple}");
        let flagged = choose(
            &h,
            &Fake::new(false)
                .var("CXX", "c++")
                .var("CXXFLAGS", "-fexceptions"),
        );
        assert_eq!(flagged.cxx_runtime(&h), runtime, "{triple}");
    }
}

/// The first program on PATH whose name starts with `prefix` (Debian names
/// clang-cl `clang-cl-14`).
fn program_like(prefix: &str) -> Option<PathBuf> {
    let path = std::env::var_os("PATH")?;
    let mut found: Vec<PathBuf> = std::env::split_paths(&path)
        .filter_map(|dir| std::fs::read_dir(dir).ok())
        .flat_map(|entries| entries.flatten().map(|e| e.path()))
        .filter(|p| {
            p.file_name()
                .map_or(false, |n| n.to_string_lossy().starts_with(prefix))
        })
        .collect();
    found.sort();
    found.into_iter().next()
}

/// The cl-style steps for real: clang-cl compiles the engine's unity files
/// against MinGW's C headers (whose GCC spellings clang accepts once it
/// claims to be GCC), llvm-lib archives them, and the archive holds COFF
/// objects with the engine's entry points.
#[test]
fn clang_cl_and_llvm_lib_build_a_coff_archive_of_the_engine() {
    let headers = Path::new("/usr/share/mingw-w64/include");
    let (clang_cl, llvm_lib) = match (program_like("clang-cl"), program_like("llvm-lib")) {
        (Some(c), Some(l)) if headers.is_dir() => (c, l),
        _ => {
            eprintln!("skipped: the cl-style build needs clang-cl, llvm-lib and MinGW's headers");
            return;
        }
    };
    let out = std::env::temp_dir().join(format!("kestrix-cl-build-{}", std::process::id()));
    let _ = std::fs::remove_dir_all(&out);
    std::fs::create_dir_all(&out).unwrap();
    let src = Path::new(env!("CARGO_MANIFEST_DIR")).join("src");
    let system = Fake::new(false)
        .var("CXX", &clang_cl.display().to_string())
        .file(&clang_cl.display().to_string())
        .var("AR", &llvm_lib.display().to_string())
        .file(&llvm_lib.display().to_string())
        .var("CXXFLAGS", "/clang:-fgnuc-version=4.2.1 /WX");
    let msvc = host(MSVC, "0", false);
    let mut toolchain = Toolchain::choose(&msvc, &system, std::slice::from_ref(&src)).unwrap();
    assert_eq!(
        (toolchain.style, toolchain.ar_style),
        (Style::Msvc, Style::Msvc)
    );
    toolchain
        .env
        .push(("INCLUDE".to_string(), headers.display().to_string()));

    // Compiled from copies in the temporary folder: clang-cl reads a path
    // that starts like one of its options (`/work/...`: `/wo`) as that
    // option. The copies find the engine's files through the include path.
    let units = build_script::engine_units(&src).map(|unit| {
        let copy = out.join(unit.file_name().unwrap());
        std::fs::copy(&unit, &copy).unwrap();
        copy
    });
    let archive = build_script::build_archive(&msvc, &toolchain, &units, &out, "kestrix_engine");
    assert_eq!(archive.file_name().unwrap(), "kestrix_engine.lib");

    let objdump = llvm_lib.with_file_name("llvm-objdump");
    let listing = Command::new(objdump)
        .arg("-a")
        .arg("-t")
        .arg(&archive)
        .output()
        .unwrap();
    let listing = String::from_utf8_lossy(&listing.stdout);
    assert_eq!(
        listing.matches("file format coff-x86-64").count(),
        2,
        "{listing}"
    );
    for entry in ["kestrix_derive_error", "kestrix_echo", "kestrix_free"] {
        assert!(listing.contains(entry), "{entry} missing: {listing}");
    }
    let _ = std::fs::remove_dir_all(&out);
}
