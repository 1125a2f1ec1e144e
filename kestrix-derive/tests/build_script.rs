//! The build script's choice of compiler, archiver and flags for each host
//! family, with made-up environments; its machine check on made-up headers
//! and on objects that other machines' compilers make here; and a real
//! cl-style build of the engine with clang-cl and llvm-lib where they are
//! installed.

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::{Host, Style, System, Toolchain};
use std::collections::HashMap;
use std::ffi::OsStr;
use std::path::{Path, PathBuf};
use std::process::Command;

/// What a program prints, given its arguments; None when it fails.
type Output = Box<dyn Fn(&[&str]) -> Option<String>>;

/// A machine that exists only in the test: variables, files, folders, the
/// output of programs, and a PATH.
#[derive(Default)]
struct Fake {
    vars: HashMap<String, String>,
    files: Vec<PathBuf>,
    texts: HashMap<PathBuf, String>,
    outputs: HashMap<PathBuf, Output>,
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
    fn output(self, program: &str, output: &str) -> Fake {
        let output = output.to_string();
        self.output_with(program, move |_| Some(output.clone()))
    }
    fn output_with(
        mut self,
        program: &str,
        output: impl Fn(&[&str]) -> Option<String> + 'static,
    ) -> Fake {
        self.outputs
            .insert(PathBuf::from(program), Box::new(output));
        self.file(program)
    }
    /// A Windows SDK with its C runtime below `kits`.
    fn sdk(self, kits: &str, version: &str) -> Fake {
        self.file(&format!("{kits}/Include/{version}/ucrt/stdlib.h"))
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
        let file = if self.windows && !name.ends_with(".exe") {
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
    fn output_of(&self, program: &Path, args: &[&str]) -> Option<String> {
        self.outputs.get(program).and_then(|output| output(args))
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
    let system = Fake::new(false)
        .var("CXX", "ccache g++ -m64")
        .on_path(&["/usr/bin/g++"]);
    let toolchain = choose(&linux, &system);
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

    // A developer prompt's VCToolsInstallDir and SDK.
    let system = Fake::new(true)
        .var("VCToolsInstallDir", &tools)
        .var("WindowsSdkDir", "C:/Kits/10")
        .sdk("C:/Kits/10", "10.0.22621.0")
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

#[test]
fn wrappers_are_looked_past_to_the_compiler_they_run() {
    let msvc = host(MSVC, "0", false);
    // In front of cl: cl's style, lib.exe where cl is (PATH), the wrapper runs.
    for cl in ["cl", "cl.exe"] {
        let system = Fake::new(true)
            .var("CXX", &format!("sccache {cl}"))
            .on_path(&["C:/VS/bin/cl.exe"]);
        let toolchain = choose(&msvc, &system);
        assert_eq!(
            (toolchain.style, toolchain.ar_style),
            (Style::Msvc, Style::Msvc)
        );
        assert_eq!(toolchain.ar.program, PathBuf::from("lib.exe"));
        assert_eq!(compile_words(&toolchain)[..3], ["sccache", cl, "/nologo"]);
    }

    // In front of clang++ on an MSVC host: GCC style, llvm-lib beside
    // clang++, the host's target and the runtime Rust links.
    let clang = "C:/LLVM/bin/clang++.exe";
    let system = Fake::new(true)
        .var("CXX", &format!("ccache {clang}"))
        .file(clang);
    let toolchain = choose(&msvc, &system);
    assert_eq!(
        (toolchain.style, toolchain.ar_style),
        (Style::Gnu, Style::Msvc)
    );
    assert_eq!(
        toolchain.ar.program,
        PathBuf::from("C:/LLVM/bin/llvm-lib.exe")
    );
    let compile = compile_words(&toolchain);
    assert_eq!(compile[..2], ["ccache", clang]);
    for flag in ["--target=x86_64-pc-windows-msvc", "-fms-runtime-lib=dll"] {
        assert!(compile.iter().any(|w| w == flag), "{flag}: {compile:?}");
    }

    // A wrapper whose compiler is not there, or that names none.
    for value in ["ccache /opt/none/g++", "sccache clang++", "distcc"] {
        let message = Toolchain::choose(
            &host(LINUX, "0", false),
            &Fake::new(false).var("CXX", value),
            &[],
        )
        .unwrap_err();
        assert!(
            message.starts_with(&format!(
                "kestrix-derive: `{value}` (from CXX) runs a compiler wrapper, but the compiler it should run"
            )),
            "{message}"
        );
    }
}

#[test]
fn clang_builds_for_the_host_and_the_runtime_rust_links() {
    // Host, crt-static, compiler, the flags expected, one flag that must not be.
    let cases = [
        (
            LINUX,
            false,
            "clang++-14",
            "--target=x86_64-unknown-linux-gnu",
            "-fms-runtime-lib=dll",
        ),
        (
            LINUX,
            false,
            "g++",
            "-fPIC",
            "--target=x86_64-unknown-linux-gnu",
        ),
        (
            "riscv64gc-unknown-linux-gnu",
            false,
            "clang++",
            "--target=riscv64-unknown-linux-gnu",
            "--target=riscv64gc-unknown-linux-gnu",
        ),
        // clang-cl builds x64 on every Windows unless told.
        (
            "i686-pc-windows-msvc",
            false,
            "clang-cl",
            "--target=i686-pc-windows-msvc",
            "/MT",
        ),
        (
            MSVC,
            true,
            "clang++",
            "-fms-runtime-lib=static",
            "-fms-runtime-lib=dll",
        ),
        (
            MINGW,
            false,
            "clang++",
            "--target=x86_64-pc-windows-gnu",
            "-fms-runtime-lib=dll",
        ),
    ];
    for (triple, crt_static, cxx, present, absent) in cases {
        let system = Fake::new(triple.contains("windows")).var("CXX", cxx);
        let compile = compile_words(&choose(&host(triple, "0", crt_static), &system));
        assert!(
            compile.iter().any(|w| w == present),
            "{triple} {cxx}: {present} missing from {compile:?}"
        );
        assert!(
            !compile.iter().any(|w| w == absent),
            "{triple} {cxx}: {absent} in {compile:?}"
        );
    }
}

/// A Visual Studio 2022 whose default tools are `14.40.1`, reported by
/// vswhere when asked as `answers` says, with cl.exe for the host dirs
/// given (`Hostx64/x64`) and an SDK in the default place.
fn visual_studio(
    installation: &str,
    cls: &[&str],
    answers: impl Fn(&[&str]) -> bool + 'static,
) -> Fake {
    let tools = format!("{installation}/VC/Tools/MSVC/14.40.1");
    let reported = format!("{installation}\r\n");
    let mut system = Fake::new(true)
        .var("ProgramFiles(x86)", "C:/PF86")
        .output_with(
            "C:/PF86/Microsoft Visual Studio/Installer/vswhere.exe",
            move |args| {
                if answers(args) {
                    Some(reported.clone())
                } else {
                    Some(String::new())
                }
            },
        )
        .text(
            &format!("{installation}/VC/Auxiliary/Build/Microsoft.VCToolsVersion.default.txt"),
            "14.40.1\r\n",
        )
        .sdk("C:/PF86/Windows Kits/10", "10.0.22621.0");
    for cl in cls {
        system = system.file(&format!("{tools}/bin/{cl}/cl.exe"));
    }
    system
}

fn requires_utf8(args: &[&str]) -> bool {
    args.contains(&"-utf8") && args.contains(&"-requires")
}

#[test]
fn a_developer_prompt_for_another_machine_is_passed_by() {
    let vs = "C:/VS/2022";
    let x64_cl = PathBuf::from(format!("{vs}/VC/Tools/MSVC/14.40.1/bin/Hostx64/x64/cl.exe"));
    // The plain prompt (x86), and a cross prompt for ARM64, on an x64 host:
    // their cl on PATH and their tools folder are not taken.
    for (target, prompt_cl) in [("x86", "Hostx86/x86"), ("arm64", "Hostx64/arm64")] {
        let prompt_tools = "C:/Old/VC/Tools/MSVC/14.29";
        let system = visual_studio(vs, &["Hostx64/x64"], requires_utf8)
            .var("VSCMD_ARG_TGT_ARCH", target)
            .var("VCToolsInstallDir", prompt_tools)
            .file(&format!("{prompt_tools}/bin/Hostx64/x64/cl.exe"))
            .on_path(&[&format!("C:/VS/bin/{prompt_cl}/cl.exe")]);
        let toolchain = choose(&host(MSVC, "0", false), &system);
        assert_eq!(toolchain.cxx.program, x64_cl, "{target}");
    }
    // A prompt for the host: its cl is taken.
    let system = visual_studio(vs, &["Hostx64/x64"], requires_utf8)
        .var("VSCMD_ARG_TGT_ARCH", "x64")
        .on_path(&["C:/Prompt/bin/cl.exe"]);
    let toolchain = choose(&host(MSVC, "0", false), &system);
    assert_eq!(toolchain.cxx.program, PathBuf::from("C:/Prompt/bin/cl.exe"));
}

#[test]
fn visual_studio_is_found_where_users_have_it() {
    let x64 = host(MSVC, "0", false);
    let arm64 = host("aarch64-pc-windows-msvc", "0", false);
    let cl_of =
        |vs: &str, dir: &str| PathBuf::from(format!("{vs}/VC/Tools/MSVC/14.40.1/bin/{dir}/cl.exe"));
    // A folder with non-ASCII letters, which vswhere keeps only in UTF-8.
    let vs = "C:/Programme/Microsoft Visual Studio/2022/Entwicklungsumgebung für C++";
    let system = visual_studio(vs, &["Hostx64/x64"], requires_utf8);
    assert_eq!(choose(&x64, &system).cxx.program, cl_of(vs, "Hostx64/x64"));

    // Only a preview is installed.
    let system = visual_studio("C:/VS/Preview", &["Hostx64/x64"], |args: &[&str]| {
        requires_utf8(args) && args.contains(&"-prerelease")
    });
    assert_eq!(
        choose(&x64, &system).cxx.program,
        cl_of("C:/VS/Preview", "Hostx64/x64")
    );

    // A prompt's VCToolsInstallDir without cl.exe: on to vswhere.
    let system = visual_studio("C:/VS/2022", &["Hostx64/x64"], requires_utf8)
        .var("VCToolsInstallDir", "C:/Gone/VC/Tools/MSVC/14.30");
    assert_eq!(
        choose(&x64, &system).cxx.program,
        cl_of("C:/VS/2022", "Hostx64/x64")
    );

    // An ARM64 host with a Visual Studio that has only x64 and x86 compilers.
    let system = visual_studio(
        "C:/VS/2022",
        &["Hostx64/arm64", "Hostx86/arm64"],
        requires_utf8,
    );
    let toolchain = choose(&arm64, &system);
    assert_eq!(toolchain.cxx.program, cl_of("C:/VS/2022", "Hostx64/arm64"));
    let env: HashMap<_, _> = toolchain.env.iter().cloned().collect();
    assert!(
        env["LIB"].ends_with("/Lib/10.0.22621.0/um/arm64"),
        "{}",
        env["LIB"]
    );

    // An SDK that only the registry knows of.
    let kits = r"D:\Kits\10\";
    let registry = format!(
        "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows Kits\\Installed Roots\r\n    KitsRoot10    REG_SZ    {kits}\r\n\r\n"
    );
    let mut system = visual_studio("C:/VS/2022", &["Hostx64/x64"], requires_utf8);
    system
        .files
        .retain(|f| !f.starts_with("C:/PF86/Windows Kits"));
    let system = system
        .output("reg", &registry)
        .sdk(r"D:\Kits\10\", "10.0.26100.0");
    let toolchain = choose(&x64, &system);
    let env: HashMap<_, _> = toolchain.env.iter().cloned().collect();
    assert!(
        env["INCLUDE"].contains(&format!(
            "{}",
            Path::new(kits)
                .join("Include")
                .join("10.0.26100.0")
                .join("ucrt")
                .display()
        )),
        "{}",
        env["INCLUDE"]
    );
}

#[test]
fn a_visual_studio_without_its_pieces_is_one_clear_error() {
    let x64 = host(MSVC, "0", false);
    // C++ tools, but no Windows SDK anywhere: stopped before any compile.
    let mut system = visual_studio("C:/VS/2022", &["Hostx64/x64"], requires_utf8);
    system
        .files
        .retain(|f| !f.starts_with("C:/PF86/Windows Kits"));
    let message = Toolchain::choose(&x64, &system, &[]).unwrap_err();
    assert!(
        message.starts_with("kestrix-derive found the C++ compiler C:/VS/2022/VC/Tools/MSVC/14.40.1/bin/Hostx64/x64/cl.exe, but no Windows SDK"),
        "{message}"
    );
    assert!(
        message.contains("KitsRoot10") && message.contains("install a Windows 11 or 10 SDK"),
        "{message}"
    );

    // A Visual Studio without the C++ tools: vswhere finds it only when
    // nothing is required of it.
    let system = visual_studio("C:/VS/2022", &[], |args: &[&str]| {
        !args.contains(&"-requires")
    })
    .var("VSCMD_ARG_TGT_ARCH", "x86");
    let message = Toolchain::choose(&x64, &system, &[]).unwrap_err();
    for part in [
        "kestrix-derive needs a C++17 compiler and found none",
        "the Visual Studio at C:/VS/2022 has no C++ build tools for x64",
        "the developer prompt builds for x86 (VSCMD_ARG_TGT_ARCH): open one for x64",
    ] {
        assert!(message.contains(part), "{part}: {message}");
    }
}

#[test]
fn macos_hosts_build_for_macos() {
    // Host, variables, the deployment flag expected, variables kept from
    // the compile.
    let iphone_sdk = "/Applications/Xcode.app/Contents/Developer/Platforms/iPhoneOS.platform/Developer/SDKs/iPhoneOS17.2.sdk";
    let mac_sdk = "/Library/Developer/CommandLineTools/SDKs/MacOSX14.2.sdk";
    type Case<'a> = (&'a str, &'a [(&'a str, &'a str)], &'a str, bool);
    let cases: &[Case] = &[
        (DARWIN, &[], "-mmacosx-version-min=11.0", false),
        (
            "x86_64-apple-darwin",
            &[],
            "-mmacosx-version-min=10.12",
            false,
        ),
        (
            DARWIN,
            &[("MACOSX_DEPLOYMENT_TARGET", "")],
            "-mmacosx-version-min=11.0",
            false,
        ),
        (
            DARWIN,
            &[("MACOSX_DEPLOYMENT_TARGET", " 13.1 ")],
            "-mmacosx-version-min=13.1",
            false,
        ),
        // An iOS build's environment, as Xcode sets it up.
        (
            DARWIN,
            &[
                ("IPHONEOS_DEPLOYMENT_TARGET", "17.0"),
                ("SDKROOT", iphone_sdk),
            ],
            "-mmacosx-version-min=11.0",
            true,
        ),
        (
            DARWIN,
            &[("SDKROOT", mac_sdk)],
            "-mmacosx-version-min=11.0",
            false,
        ),
    ];
    for (triple, vars, flag, sdk_removed) in cases {
        let mut system = Fake::new(false).on_path(&["/usr/bin/c++"]);
        for (name, value) in *vars {
            system = system.var(name, value);
        }
        let toolchain = choose(&host(triple, "0", false), &system);
        let command = toolchain.compile_command(Path::new("u.cpp"), Path::new("u.o"));
        let compile = words(&command);
        let deployment: Vec<_> = compile
            .iter()
            .filter(|w| w.starts_with("-mmacosx-version-min"))
            .collect();
        assert_eq!(deployment, [flag], "{vars:?}");
        let removed: Vec<_> = command
            .get_envs()
            .filter(|(_, value)| value.is_none())
            .map(|(name, _)| name.to_string_lossy().into_owned())
            .collect();
        for name in [
            "IPHONEOS_DEPLOYMENT_TARGET",
            "TVOS_DEPLOYMENT_TARGET",
            "WATCHOS_DEPLOYMENT_TARGET",
            "XROS_DEPLOYMENT_TARGET",
        ] {
            assert!(
                removed.iter().any(|r| r == name),
                "{name} reaches the compile: {removed:?}"
            );
        }
        assert_eq!(
            removed.iter().any(|r| r == "SDKROOT"),
            *sdk_removed,
            "{vars:?}"
        );
    }
}

/// The first 20 bytes of an object: ELF with `e_machine`, COFF with
/// `Machine`, Mach-O with `cputype`.
fn object_head(format: &str, machine: u32) -> [u8; 20] {
    let mut head = [0; 20];
    match format {
        "ELF" => {
            head[..6].copy_from_slice(b"\x7fELF\x02\x01");
            head[18..20].copy_from_slice(&(machine as u16).to_le_bytes());
        }
        "Mach-O" => {
            head[..4].copy_from_slice(&[0xcf, 0xfa, 0xed, 0xfe]);
            head[4..8].copy_from_slice(&machine.to_le_bytes());
        }
        _ => head[..2].copy_from_slice(&(machine as u16).to_le_bytes()),
    }
    head
}

#[test]
fn objects_for_another_machine_are_refused_with_what_chose_the_compiler() {
    let cxx = |value: &str, var: &str| build_script::Tool {
        program: PathBuf::from(value),
        args: Vec::new(),
        chosen_by: Some(var.to_string()),
    };
    let linux = host(LINUX, "0", false);
    // Objects of the host's machine, and ones not checked (LLVM bitcode).
    let mut anonymous = object_head("COFF", 0);
    anonymous[2..4].copy_from_slice(&[0xff, 0xff]);
    anonymous[6..8].copy_from_slice(&0x8664u16.to_le_bytes());
    // Big-endian ELF, as s390x and powerpc64 hosts have it.
    let mut big_endian = object_head("ELF", 0);
    big_endian[5] = 2;
    big_endian[18..20].copy_from_slice(&[0, 22]);
    let mut bitcode = [0; 20];
    bitcode[..4].copy_from_slice(b"BC\xc0\xde");
    for (triple, head) in [
        (LINUX, object_head("ELF", 62)),
        (MSVC, object_head("COFF", 0x8664)),
        (MSVC, anonymous),
        ("i686-pc-windows-msvc", object_head("COFF", 0x14c)),
        (DARWIN, object_head("Mach-O", 0x0100_000c)),
        ("s390x-unknown-linux-gnu", big_endian),
        (LINUX, bitcode),
    ] {
        let result = build_script::check_machine(
            &host(triple, "0", false),
            &cxx("c++", "CXX"),
            &head,
            &Fake::new(false),
        );
        assert_eq!(result, Ok(()), "{triple}");
    }

    let msvc = host(MSVC, "0", false);
    let x86_prompt = Fake::new(true).var("VSCMD_ARG_TGT_ARCH", "x86");
    let cases = [
        (&linux, object_head("ELF", 183), cxx("aarch64-linux-gnu-g++", "CXX"), Fake::new(false),
         "`aarch64-linux-gnu-g++` (from CXX) builds aarch64 ELF objects, but the derive runs in the compiler on this build's host, x86_64-unknown-linux-gnu, which needs x86_64 ELF objects", ""),
        (&msvc, object_head("COFF", 0x14c), cxx("cl", "CXX"), x86_prompt,
         "`cl` (from CXX) builds x86 COFF objects, but the derive runs in the compiler on this build's host, x86_64-pc-windows-msvc, which needs x86_64 COFF objects",
         "; the developer prompt builds for x86 (VSCMD_ARG_TGT_ARCH): open one for x64"),
        (&host(DARWIN, "0", false), object_head("Mach-O", 0x0100_0007), cxx("/usr/local/bin/c++", "HOST_CXX"), Fake::new(false),
         "`/usr/local/bin/c++` (from HOST_CXX) builds x86_64 Mach-O objects, but the derive runs in the compiler on this build's host, aarch64-apple-darwin, which needs aarch64 Mach-O objects", ""),
    ];
    for (host, head, cxx, system, said, advice) in cases {
        let message = build_script::check_machine(host, &cxx, &head, &system).unwrap_err();
        assert!(
            message.starts_with(&format!("kestrix-derive: the C++ compiler {said}")),
            "{message}"
        );
        let choosers = format!(
            "choose a compiler for the host with HOST_CXX or CXX_{}{advice}",
            host.triple
        );
        assert!(message.contains(&choosers), "{message}");
    }
}

/// Real objects of other machines, compiled here, against this Linux host.
#[test]
fn objects_compiled_here_for_other_machines_are_refused() {
    let out = std::env::temp_dir().join(format!("kestrix-machine-{}", std::process::id()));
    std::fs::create_dir_all(&out).unwrap();
    let unit = out.join("unit.cpp");
    std::fs::write(
        &unit,
        "extern \"C\" int kestrix_probe(int x) { return x + 1; }\n",
    )
    .unwrap();
    let linux = host(LINUX, "0", false);
    let compilers: &[(&str, &[&str], Option<&str>)] = &[
        ("clang++", &[], None),
        (
            "x86_64-w64-mingw32-g++",
            &[],
            Some("builds x86_64 COFF objects"),
        ),
        (
            "clang++",
            &["--target=aarch64-linux-gnu"],
            Some("builds aarch64 ELF objects"),
        ),
        (
            "clang++",
            &["--target=i686-linux-gnu"],
            Some("builds x86 ELF objects"),
        ),
    ];
    for (i, (program, args, refused)) in compilers.iter().enumerate() {
        let object = out.join(format!("{i}.o"));
        let status = Command::new(program)
            .args(*args)
            .arg("-c")
            .arg(&unit)
            .arg("-o")
            .arg(&object)
            .status();
        if !matches!(status, Ok(s) if s.success()) {
            eprintln!("skipped: {program} {args:?} is not installed or cannot compile");
            continue;
        }
        let bytes = std::fs::read(&object).unwrap();
        let head: [u8; 20] = bytes[..20].try_into().unwrap();
        let tool = build_script::Tool {
            program: PathBuf::from(program),
            args: args.iter().map(|a| a.to_string()).collect(),
            chosen_by: Some("CXX".to_string()),
        };
        let result = build_script::check_machine(&linux, &tool, &head, &Fake::new(false));
        match refused {
            None => assert_eq!(result, Ok(()), "{program}"),
            Some(said) => {
                let message = result.unwrap_err();
                assert!(
                    message.contains(said) && message.contains("which needs x86_64 ELF objects"),
                    "{message}"
                );
            }
        }
    }
    let _ = std::fs::remove_dir_all(&out);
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
/// objects with the engine's entry points. Claiming to be GCC, clang-cl
/// takes Clang's branches here; tests/msvc/run compiles the ones cl takes.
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
