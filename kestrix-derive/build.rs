//! Compiles the engine's C++ sources into a static library with the host's
//! C++ compiler and archiver, and tells cargo to link it into the derive. No
//! crate is involved, and no thread: the compiler processes run side by
//! side.
//!
//! A proc-macro runs inside the compiler, so the engine is always built for
//! the host, also when the user cross-compiles. The tools are chosen as C
//! and C++ builds choose them: `HOST_CXX`, `CXX_<host triple>` (also with
//! underscores), `CXX`, else the platform's default; the same for `AR` and
//! `CXXFLAGS`. On Windows with MSVC the compiler is found the way Rust's own
//! linker is (see `build/msvc.rs`).
//!
//! The engine's own sources are compiled as the two unity files of
//! `src/unity`, each including the `.cpp` files that read the same headers:
//! start-up and those headers are then paid once per unit, not once per
//! file. This needs file-local names to be unique across the engine; the
//! CMake build still compiles each file on its own, which keeps every file
//! complete, and checks that each is in exactly one unity file.
//!
//! This script is compiled before the engine in every clean build of a
//! user's crate, and each statement of it costs that build about the same:
//! so it stays short and plain, each generic helper of the standard library
//! it uses is compiled here, and code that only Windows or macOS needs is
//! compiled only there.

use std::env;
use std::fs;
use std::io::{self, Read};
use std::mem::ManuallyDrop;
use std::path::{Path, PathBuf};
use std::process::{self, Command};
use std::time::Instant;

#[cfg(any(windows, test))]
#[path = "build/msvc.rs"]
mod msvc;
#[path = "build/provide.rs"]
mod provide;

#[cfg(any(target_os = "macos", test))]
#[path = "build/macos.rs"]
mod macos;

fn main() {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let src = manifest.join("src");
    build_engine(&src);
    provide::tell_provide();
    // kestrix-expand's C++ travels in this package, beside the engine it is
    // built with, and is compiled only when that tool turns this feature on:
    // a user's build of the derive never compiles it, nor this code.
    #[cfg(feature = "expand-tool")]
    build_tool(&src);
}

/// Builds the engine whose sources are in `src` and tells cargo to link it.
pub fn build_engine(src: &Path) {
    let host = Host::of_this_build();
    let out = out_dir();
    let toolchain = choose_toolchain(&host, src);
    build_archive(
        &host,
        &toolchain,
        &engine_units(src),
        &out,
        "kestrix_engine",
    );
    println!(
        "cargo:rustc-link-search=native={}\ncargo:rustc-link-lib=static=kestrix_engine",
        out.display()
    );
    if let Some(runtime) = toolchain.cxx_runtime(&host) {
        println!("cargo:rustc-link-lib={runtime}");
    }
    // Built without debug info, as cargo builds build dependencies unless
    // told otherwise, the derive leaves the standard library's out of its
    // link too: most of the library's bytes, and a fifth of the link's work.
    // Every ELF linker takes the flag; elsewhere there is none to leave out.
    if !host.is_windows() && !host.is_apple() && matches!(env::var("DEBUG").as_deref(), Ok("false"))
    {
        println!("cargo:rustc-link-arg=-Wl,--strip-debug");
    }
}

/// Builds kestrix-expand's library, the engine with the tool's units of
/// `src/tool`, and tells that crate's build where it is: as
/// `DEP_KESTRIX_ENGINE_<version>_LIB_DIR`, with the C++ runtime to link as
/// `..._CXX_RUNTIME`. The tool is a program of its own, optimised when it is
/// built for release whatever level cargo gives the derive.
#[cfg(feature = "expand-tool")]
fn build_tool(src: &Path) {
    let mut host = Host::of_this_build();
    if env::var("PROFILE").as_deref() == Ok("release") {
        host.opt_level = "2".to_string();
    }
    let out = out_dir();
    let toolchain = choose_toolchain(&host, src);
    let tool = src.join("tool");
    let mut units = engine_units(src).to_vec();
    for file in ["items.cpp", "render.cpp", "tool.cpp"] {
        units.push(tool.join(file));
    }
    build_archive(&host, &toolchain, &units, &out, "kestrix_tool");
    println!("cargo:lib_dir={}", out.display());
    if let Some(runtime) = toolchain.cxx_runtime(&host) {
        println!("cargo:cxx_runtime={runtime}");
    }
}

fn out_dir() -> PathBuf {
    PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"))
}

fn choose_toolchain(host: &Host, src: &Path) -> Toolchain {
    // A directory is watched with everything below it, new files too.
    println!("cargo:rerun-if-changed={}", src.display());
    match Toolchain::choose(host, &Process, &[src.to_path_buf()]) {
        Ok(toolchain) => toolchain,
        Err(message) => fail(&message),
    }
}

// ---- The host and how it is asked ------------------------------------------

/// What the build knows of the machine the engine will run on.
pub struct Host {
    /// The host's target triple, such as `x86_64-pc-windows-msvc`.
    pub triple: String,
    /// Cargo's optimisation level for this crate (`0`, `1`, `2`, `3`, `s`, `z`).
    pub opt_level: String,
    /// Whether the host's C runtime is linked statically (`crt-static`).
    pub crt_static: bool,
}

impl Host {
    fn of_this_build() -> Host {
        // Cargo describes the platform the crate's native code runs on: for
        // a proc-macro that is the host (a tool built on the engine gets its
        // target).
        let features = env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default();
        Host {
            triple: env::var("TARGET").expect("TARGET"),
            opt_level: env::var("OPT_LEVEL").unwrap_or_default(),
            crt_static: has_item(&features, "crt-static"),
        }
    }
    fn is_msvc(&self) -> bool {
        self.triple.ends_with("-msvc")
    }
    fn is_windows(&self) -> bool {
        has(&self.triple, "-windows")
    }
    fn is_apple(&self) -> bool {
        has(&self.triple, "-apple-")
    }
}

/// The environment and file system, as the tool choice sees them; tests
/// pass made-up ones.
pub trait System {
    /// A variable that chooses how the engine is built (cargo reruns the
    /// build when it changes).
    fn var(&self, name: &str) -> Option<String>;
    /// The program `name` as found on PATH.
    fn find_program(&self, name: &str) -> Option<PathBuf>;
    fn is_file(&self, path: &Path) -> bool;
    /// The names of the entries of `dir`, empty when it cannot be read.
    #[cfg(any(windows, test))]
    fn dir_names(&self, dir: &Path) -> Vec<String>;
    /// The text of a small file.
    #[cfg(any(windows, test))]
    fn read_text(&self, path: &Path) -> Option<String>;
    /// The standard output of `program args`, when it runs and succeeds.
    #[cfg(any(windows, test))]
    fn output_of(&self, program: &Path, args: &[&str]) -> Option<String>;
}

/// The real environment of the build script.
struct Process;

impl System for Process {
    fn var(&self, name: &str) -> Option<String> {
        println!("cargo:rerun-if-env-changed={name}");
        env::var(name).ok()
    }
    fn find_program(&self, name: &str) -> Option<PathBuf> {
        let path = env::var_os("PATH")?;
        let mut file = name.to_string();
        if cfg!(windows) && !name.ends_with(".exe") {
            file.push_str(".exe");
        }
        for dir in env::split_paths(&path) {
            let candidate = dir.join(&file);
            if candidate.is_file() {
                return Some(candidate);
            }
        }
        None
    }
    fn is_file(&self, path: &Path) -> bool {
        path.is_file()
    }
    #[cfg(any(windows, test))]
    fn dir_names(&self, dir: &Path) -> Vec<String> {
        let entries = match fs::read_dir(dir) {
            Ok(entries) => entries,
            Err(_) => return Vec::new(),
        };
        entries
            .flatten()
            .map(|e| e.file_name().to_string_lossy().into_owned())
            .collect()
    }
    #[cfg(any(windows, test))]
    fn read_text(&self, path: &Path) -> Option<String> {
        fs::read_to_string(path).ok()
    }
    #[cfg(any(windows, test))]
    fn output_of(&self, program: &Path, args: &[&str]) -> Option<String> {
        let output = ManuallyDrop::new(Command::new(program))
            .args(args)
            .output()
            .ok()?;
        if !output.status.success() {
            return None;
        }
        String::from_utf8(output.stdout).ok()
    }
}

/// The value of the first variable that chooses `tool` for `host`, and its
/// name: `HOST_<tool>`, `<tool>_<triple>`, `<tool>_<triple with
/// underscores>`, `<tool>`. Empty values count as unset.
pub fn host_var(system: &dyn System, host: &Host, tool: &str) -> Option<(String, String)> {
    for name in &chooser_names(host, tool) {
        if let Some(value) = system.var(name) {
            if !trimmed(&value).is_empty() {
                return Some((name.clone(), value));
            }
        }
    }
    None
}

fn chooser_names(host: &Host, tool: &str) -> [String; 4] {
    [
        format!("HOST_{tool}"),
        format!("{tool}_{}", host.triple),
        format!("{tool}_{}", underscored(&host.triple)),
        tool.to_string(),
    ]
}

/// A program and the arguments that come with it: `CXX="ccache g++"` is
/// `ccache` with `g++`, but a value that names an existing file is that
/// file, spaces and all.
#[cfg_attr(test, derive(Debug))]
pub struct Tool {
    pub program: PathBuf,
    pub args: Vec<String>,
    /// The variable that chose it; none for a default.
    pub chosen_by: Option<String>,
}

impl Tool {
    fn from_value(system: &dyn System, var: String, value: &str) -> Tool {
        let value = trimmed(value);
        let (program, args) = if system.is_file(Path::new(value)) {
            (value, Vec::new())
        } else {
            let (program, rest) = first_word(value);
            let mut args = Vec::new();
            push_words(rest, &mut args);
            (program, args)
        };
        Tool {
            program: PathBuf::from(program),
            args,
            chosen_by: Some(var),
        }
    }
    fn default(program: PathBuf) -> Tool {
        Tool {
            program,
            args: Vec::new(),
            chosen_by: None,
        }
    }
    /// A command that runs the tool. Commands are never dropped: their drop
    /// glue (the environment is a map) would be generic code compiled into
    /// this script, for a process that ends soon anyway.
    fn command(&self) -> ManuallyDrop<Command> {
        let mut command = ManuallyDrop::new(Command::new(&self.program));
        for arg in &self.args {
            command.arg(arg);
        }
        command
    }
    /// How messages name it: `` `g++` (from CXX) ``.
    fn describe(&self) -> String {
        let mut text = format!("`{}", self.program.display());
        for arg in &self.args {
            text.push(' ');
            text.push_str(arg);
        }
        text.push('`');
        if let Some(var) = &self.chosen_by {
            text.push_str(" (from ");
            text.push_str(var);
            text.push(')');
        }
        text
    }
    /// The compiler itself: the program, or the one a known wrapper in
    /// front of it runs (`sccache cl`).
    fn compiler(&self) -> &Path {
        match self.args.first() {
            Some(wrapped) if is_wrapper(&stem_of(&self.program)) => Path::new(wrapped),
            _ => &self.program,
        }
    }
    /// The compiler's file name without directory or `.exe`, lower case.
    fn stem(&self) -> String {
        stem_of(self.compiler())
    }
}

/// A file name without directory or `.exe`, lower case (ASCII case is all
/// the names it is compared with have).
fn stem_of(path: &Path) -> String {
    match path.file_stem() {
        Some(stem) => stem.to_string_lossy().to_ascii_lowercase(),
        None => String::new(),
    }
}

/// Programs that run the compiler named after them, as C and C++ builds
/// know them.
fn is_wrapper(stem: &str) -> bool {
    matches!(stem, "ccache" | "sccache" | "distcc" | "buildcache")
}

/// An error when `tool` is a wrapper whose compiler is not there.
fn check_wrapped(system: &dyn System, tool: &Tool) -> Result<(), String> {
    let compiler = tool.compiler();
    if !is_wrapper(&stem_of(&tool.program))
        || !tool.args.is_empty()
            && (system.is_file(compiler)
                || system.find_program(&compiler.to_string_lossy()).is_some())
    {
        return Ok(());
    }
    Err(format!(
        "kestrix-derive: {} runs a compiler wrapper, but the compiler it should run, `{}`, \
         is not there; name an installed C++17 compiler after the wrapper",
        tool.describe(),
        compiler.display()
    ))
}

// ---- The toolchain ---------------------------------------------------------

/// How a compiler or archiver spells its command line.
#[cfg_attr(test, derive(Clone, Copy, Debug, PartialEq))]
pub enum Style {
    /// GCC and Clang: `-c x.cpp -o x.o`; `ar crs`.
    Gnu,
    /// cl.exe and clang-cl: `/c x.cpp /Fox.obj`; `lib /OUT:`.
    Msvc,
}

/// The compiler, archiver and flags the engine is built with.
#[cfg_attr(test, derive(Debug))]
pub struct Toolchain {
    pub cxx: Tool,
    pub style: Style,
    pub ar: Tool,
    pub ar_style: Style,
    /// Every flag of a compile but the unit and its object.
    pub flags: Vec<String>,
    /// The variable whose flags were added, if any.
    pub user_flags: Option<String>,
    /// Variables the compiler needs beyond the build's own (MSVC's
    /// `INCLUDE` and `LIB` when it was found through Visual Studio).
    #[cfg(any(windows, test))]
    pub env: Vec<(String, String)>,
    /// Variables of the build that must not reach the compiler (another
    /// Apple platform's deployment target or SDK).
    #[cfg(any(target_os = "macos", test))]
    pub env_removed: Vec<String>,
}

// The flags of a GCC-style compile beside the optimisation level; the
// engine needs no exceptions, RTTI or C++ library.
const GNU_FLAGS: &[&str] = &["-std=c++17", "-pipe", "-fno-exceptions", "-fno-rtti"];

impl Toolchain {
    /// Chooses the tools for `host` and the flags of every compile, with
    /// `includes` as the include directories.
    pub fn choose(
        host: &Host,
        system: &dyn System,
        includes: &[PathBuf],
    ) -> Result<Toolchain, String> {
        let mut toolchain = match host_var(system, host, "CXX") {
            Some((var, value)) => {
                let cxx = Tool::from_value(system, var, &value);
                check_wrapped(system, &cxx)?;
                let style = style_of(&cxx);
                Toolchain::with_compiler(cxx, style, host)
            }
            None => Toolchain::default_for(host, system)?,
        };
        if let Some((var, value)) = host_var(system, host, "AR") {
            toolchain.ar = Tool::from_value(system, var, &value);
            toolchain.ar_style = match toolchain.ar.stem().as_str() {
                "lib" | "llvm-lib" => Style::Msvc,
                _ => Style::Gnu,
            };
        }
        toolchain.flags = match toolchain.style {
            Style::Gnu => gnu_flags(host),
            Style::Msvc => msvc_flags(host)?,
        };
        // Clang builds for its own default target, which need not be the
        // host's (clang-cl's is x64 on every Windows).
        if toolchain.cxx.stem().starts_with("clang") {
            toolchain
                .flags
                .push(format!("--target={}", clang_triple(host)));
        }
        #[cfg(any(target_os = "macos", test))]
        if host.is_apple() {
            macos::settle(host, system, &mut toolchain);
        }
        if let Some((var, value)) = host_var(system, host, "CXXFLAGS") {
            push_words(&value, &mut toolchain.flags);
            toolchain.user_flags = Some(var);
        }
        let include_flag = match toolchain.style {
            Style::Gnu => "-I",
            Style::Msvc => "/I",
        };
        for dir in includes {
            toolchain
                .flags
                .push(format!("{include_flag}{}", dir.display()));
        }
        Ok(toolchain)
    }

    fn with_compiler(cxx: Tool, style: Style, host: &Host) -> Toolchain {
        // An archiver that goes with the compiler: lib.exe beside cl.exe,
        // llvm-lib beside clang-cl (or any compiler for an MSVC host, whose
        // linker wants COFF archives), ar otherwise.
        let (ar, ar_style) = if matches!(style, Style::Gnu) && !host.is_msvc() {
            (Tool::default(PathBuf::from("ar")), Style::Gnu)
        } else {
            let name = if cxx.stem() == "cl" {
                "lib.exe"
            } else {
                "llvm-lib.exe"
            };
            let program = match cxx.compiler().parent() {
                Some(dir) if !dir.as_os_str().is_empty() => dir.join(name),
                _ => PathBuf::from(name),
            };
            (Tool::default(program), Style::Msvc)
        };
        Toolchain {
            cxx,
            style,
            ar,
            ar_style,
            flags: Vec::new(),
            user_flags: None,
            #[cfg(any(windows, test))]
            env: Vec::new(),
            #[cfg(any(target_os = "macos", test))]
            env_removed: Vec::new(),
        }
    }

    /// The platform's own compiler when no variable chooses one.
    fn default_for(host: &Host, system: &dyn System) -> Result<Toolchain, String> {
        if host.is_msvc() {
            return default_msvc(host, system);
        }
        // Clang compiles the engine unoptimised faster than g++ does.
        let candidates: &[&str] = if host.is_windows() {
            &["g++", "c++", "clang++"]
        } else if host.is_apple() {
            &["c++", "clang++"]
        } else {
            &["clang++", "c++", "g++"]
        };
        for name in candidates {
            if let Some(program) = system.find_program(name) {
                let mut cxx = Tool::default(program);
                cxx.chosen_by = Some("PATH".to_string());
                let mut toolchain = Toolchain::with_compiler(cxx, Style::Gnu, host);
                if system.find_program("ar").is_none() {
                    if let Some(llvm_ar) = system.find_program("llvm-ar") {
                        toolchain.ar = Tool::default(llvm_ar);
                    }
                }
                return Ok(toolchain);
            }
        }
        let mut tried = String::new();
        for name in candidates {
            if !tried.is_empty() {
                tried.push_str(", ");
            }
            tried.push_str(name);
        }
        Err(no_compiler(host, &tried))
    }

    /// The command that compiles `unit` into `object`.
    pub fn compile_command(&self, unit: &Path, object: &Path) -> ManuallyDrop<Command> {
        let mut command = self.cxx.command();
        for flag in &self.flags {
            command.arg(flag);
        }
        #[cfg(any(windows, test))]
        for (name, value) in &self.env {
            command.env(name, value);
        }
        #[cfg(any(target_os = "macos", test))]
        for name in &self.env_removed {
            command.env_remove(name);
        }
        match self.style {
            Style::Gnu => {
                command.arg("-c").arg(unit).arg("-o").arg(object);
            }
            Style::Msvc => {
                let mut fo = std::ffi::OsString::from("/Fo");
                fo.push(object);
                command.arg("/c").arg(unit).arg(fo);
            }
        }
        command
    }

    /// The command that archives `objects` as `archive`.
    pub fn archive_command(&self, archive: &Path, objects: &[PathBuf]) -> ManuallyDrop<Command> {
        let mut command = self.ar.command();
        match self.ar_style {
            Style::Gnu => {
                command.arg("crs").arg(archive);
            }
            Style::Msvc => {
                let mut out = std::ffi::OsString::from("/OUT:");
                out.push(archive);
                command.arg("/nologo").arg(out);
            }
        }
        for object in objects {
            command.arg(object);
        }
        command
    }

    /// The object file's extension.
    pub fn object_extension(&self) -> &'static str {
        match self.style {
            Style::Gnu => "o",
            Style::Msvc => "obj",
        }
    }

    /// The C++ runtime to link, if any. With its own flags the engine uses
    /// no exceptions, RTTI, operator new or std, so it refers to nothing of
    /// libstdc++ or libc++, and every build proves it, since a stray
    /// reference fails the link. Flags of the user's (`-fexceptions`, say)
    /// may bring some in; then the runtime is linked, which costs nothing
    /// when unused. MSVC's objects name their runtime themselves.
    pub fn cxx_runtime(&self, host: &Host) -> Option<&'static str> {
        if self.user_flags.is_none() || matches!(self.style, Style::Msvc) || host.is_msvc() {
            return None;
        }
        let t = &host.triple;
        let uses_libcxx = host.is_apple() || has(t, "-freebsd") || has(t, "-openbsd");
        Some(if uses_libcxx { "c++" } else { "stdc++" })
    }
}

/// cl-style compilers are known by name: `cl`, `clang-cl`, `clang-cl-14`.
fn style_of(cxx: &Tool) -> Style {
    let stem = cxx.stem();
    if stem == "cl" || stem.starts_with("clang-cl") {
        Style::Msvc
    } else {
        Style::Gnu
    }
}

fn gnu_flags(host: &Host) -> Vec<String> {
    let optimisation = match host.opt_level.as_str() {
        "1" => "-O1",
        "2" | "3" => "-O2",
        "s" | "z" => "-Os",
        _ => "-O0",
    };
    let mut flags = Vec::new();
    flags.push(optimisation.to_string());
    for flag in GNU_FLAGS {
        flags.push(flag.to_string());
    }
    if host.is_windows() {
        // longjmp unwinds on Windows, through the frames it skips: the
        // engine's internal errors need the unwind tables there.
    } else {
        // Elsewhere the engine never unwinds: its internal errors return
        // through longjmp, which restores registers and nothing else.
        flags.push("-fPIC".to_string());
        flags.push("-fno-asynchronous-unwind-tables".to_string());
    }
    if host.is_msvc() {
        // Clang in GCC style embeds the static C runtime unless told.
        let runtime = if host.crt_static { "static" } else { "dll" };
        flags.push(format!("-fms-runtime-lib={runtime}"));
    }
    flags
}

/// The host triple as Clang spells it.
fn clang_triple(host: &Host) -> String {
    if host.triple.starts_with("riscv64gc") {
        format!("riscv64{}", &host.triple[9..])
    } else {
        host.triple.clone()
    }
}

#[cfg(any(windows, test))]
fn msvc_flags(host: &Host) -> Result<Vec<String>, String> {
    Ok(msvc::flags(host))
}

#[cfg(not(any(windows, test)))]
fn msvc_flags(_: &Host) -> Result<Vec<String>, String> {
    Err(
        "kestrix-derive: a cl-style compiler builds for Windows hosts only; \
         choose a GCC-style compiler with CXX"
            .to_string(),
    )
}

#[cfg(any(windows, test))]
fn default_msvc(host: &Host, system: &dyn System) -> Result<Toolchain, String> {
    msvc::find(host, system)
}

#[cfg(not(any(windows, test)))]
fn default_msvc(host: &Host, _: &dyn System) -> Result<Toolchain, String> {
    Err(no_compiler(host, "cl.exe"))
}

/// The message when no compiler was found: what was tried, which variables
/// choose one, and what to install.
pub fn no_compiler(host: &Host, tried: &str) -> String {
    let install = if host.is_msvc() {
        "the Visual Studio C++ build tools (the \"Desktop development with C++\" workload, \
         which Rust's MSVC toolchain also needs)"
    } else if host.is_windows() {
        "MinGW-w64's g++ (for example MSYS2's mingw-w64-x86_64-gcc)"
    } else if host.is_apple() {
        "the Xcode command line tools (`xcode-select --install`)"
    } else {
        "g++ or clang with the system's package manager"
    };
    format!(
        "kestrix-derive needs a C++17 compiler and found none (tried {tried}); \
         choose one with {}, or install {install}",
        chooser_list(host, "CXX")
    )
}

// ---- Compiling and archiving -----------------------------------------------

/// The engine's two unity files, compiled side by side: on two cores fewer
/// leaves one idle and more pay start-up and headers again.
pub fn engine_units(src: &Path) -> [PathBuf; 2] {
    let unity = src.join("unity");
    [unity.join("syntax.cpp"), unity.join("derive.cpp")]
}

/// Compiles `units` side by side and archives their objects as the library
/// `lib`; returns the archive.
pub fn build_archive(
    host: &Host,
    toolchain: &Toolchain,
    units: &[PathBuf],
    out: &Path,
    lib: &str,
) -> PathBuf {
    let started = Instant::now();
    // A failed build leaves no archive behind for a later link to find.
    let name = archive_name(host, lib);
    let archive = out.join(&name);
    let _ = fs::remove_file(&archive);
    let mut objects = Vec::new();
    let mut running = Vec::new();
    for unit in units {
        let name = format!("{lib}-{}.{}", objects.len(), toolchain.object_extension());
        let object = out.join(name);
        let _ = fs::remove_file(&object);
        match toolchain.compile_command(unit, &object).spawn() {
            Ok(child) => running.push(child),
            Err(e) => cannot_run("a C++17 compiler", &toolchain.cxx, e, host, "CXX"),
        }
        objects.push(object);
    }
    // The compiler's diagnostics go to stderr, which cargo shows when the
    // build fails. Every compile ends before the build does.
    let mut failed = String::new();
    for i in 0..running.len() {
        let ok = matches!(running[i].wait(), Ok(status) if status.success());
        if !ok {
            if !failed.is_empty() {
                failed.push_str(", ");
            }
            failed.push_str(&units[i].to_string_lossy());
        } else if !objects[i].is_file() {
            fail(&format!(
                "{} wrote no object file for {}: is it a C++ compiler?",
                toolchain.cxx.describe(),
                units[i].display()
            ));
        }
    }
    if !failed.is_empty() {
        let (and_flags_of, var) = match &toolchain.user_flags {
            Some(var) => (" and the flags of ", var.as_str()),
            None => ("", ""),
        };
        fail(&format!(
            "compiling the C++ engine with {}{and_flags_of}{var} failed in {failed}, see the compiler output above",
            toolchain.cxx.describe(),
        ));
    }
    let mut head = [0; 20];
    if let Ok(mut object) = fs::File::open(&objects[0]) {
        if let Ok(20) = object.read(&mut head) {
            if let Err(message) = check_machine(host, &toolchain.cxx, &head, &Process) {
                fail(&message);
            }
        }
    }
    // Kept in the build script's output (see `cargo build -vv`).
    println!(
        "compiled {} unit(s) in {:.2}s",
        units.len(),
        started.elapsed().as_secs_f64()
    );

    // Archived under a temporary name, so that no half-written archive is
    // ever found where the link looks.
    let partial = out.join(format!("partial-{name}"));
    let _ = fs::remove_file(&partial);
    let ar = &toolchain.ar;
    match toolchain.archive_command(&partial, &objects).status() {
        Ok(s) if s.success() => {}
        Ok(s) => fail(&format!(
            "archiving the C++ engine with {} failed ({s}), see its output above",
            ar.describe()
        )),
        Err(e) => cannot_run("an archiver", ar, e, host, "AR"),
    }
    if let Err(e) = fs::rename(&partial, &archive) {
        fail(&format!("cannot write {}: {e}", archive.display()));
    }
    archive
}

// ---- The machine the objects are for -------------------------------------

/// Machines by the start of their triples' first part: the name messages
/// give, and the ELF `e_machine`, COFF `Machine` and Mach-O `cputype` that
/// mark their objects (0: none, or not checked).
const MACHINES: &[(&str, &str, [u32; 3])] = &[
    ("x86_64", "x86_64", [62, 0x8664, 0x0100_0007]),
    ("i686", "x86", [3, 0x14c, 7]),
    ("i586", "x86", [3, 0x14c, 7]),
    ("i386", "x86", [3, 0x14c, 7]),
    ("aarch64", "aarch64", [183, 0xaa64, 0x0100_000c]),
    ("arm64ec", "arm64ec", [0, 0, 0]),
    ("arm", "arm", [40, 0x1c4, 12]),
    ("thumb", "arm", [40, 0x1c4, 12]),
    ("riscv64", "riscv64", [243, 0x5064, 0]),
    ("powerpc64", "powerpc64", [21, 0, 0]),
    ("powerpc", "powerpc", [20, 0, 0]),
    ("s390x", "s390x", [22, 0, 0]),
    ("loongarch64", "loongarch64", [258, 0x6264, 0]),
];
const FORMATS: [&str; 3] = ["ELF", "COFF", "Mach-O"];

/// An error when the object whose first bytes are `head`, compiled by
/// `cxx`, is not for the host: the proc-macro could not link it. Objects
/// of no format or machine known here (LLVM bitcode, say) pass.
pub fn check_machine(
    host: &Host,
    cxx: &Tool,
    head: &[u8; 20],
    system: &dyn System,
) -> Result<(), String> {
    let at = |i: usize| u32::from(head[i]) | u32::from(head[i + 1]) << 8;
    // The object's format (an index into FORMATS) and machine. COFF has no
    // magic number; large and link-time-code objects start with an
    // anonymous header that names the machine at offset 6.
    let magic = at(0) | at(2) << 16;
    let (format, machine) = if magic == 0x464c_457f {
        let big_endian = head[5] == 2;
        (
            0,
            if big_endian {
                at(18).swap_bytes() >> 16
            } else {
                at(18)
            },
        )
    } else if magic | 1 == 0xfeed_facf {
        (2, at(4) | at(6) << 16)
    } else if at(0) == 0 && at(2) == 0xffff {
        (1, at(6))
    } else {
        (1, at(0))
    };
    let host_format = if host.is_windows() {
        1
    } else if host.is_apple() {
        2
    } else {
        0
    };
    let (mut expected, mut found) = (None, None);
    let mut i = 0;
    while i < MACHINES.len() {
        let (prefix, name, marks) = MACHINES[i];
        if expected.is_none() && host.triple.starts_with(prefix) {
            expected = Some((name, marks[host_format]));
        }
        if found.is_none() && machine != 0 && marks[format] == machine {
            found = Some(name);
        }
        i += 1;
    }
    let (name, expected) = match expected {
        Some((_, 0)) | None => return Ok(()),
        Some(expected) => expected,
    };
    let found = match found {
        _ if format == host_format && machine == expected => return Ok(()),
        None if format == 1 => return Ok(()),
        Some(found) => found.to_string(),
        None => format!("machine {machine}"),
    };
    let choosers = chooser_names(host, "CXX");
    #[cfg(any(windows, test))]
    let advice = msvc::prompt_advice(host, system);
    #[cfg(not(any(windows, test)))]
    let advice = {
        let _ = system;
        ""
    };
    Err(format!(
        "kestrix-derive: the C++ compiler {} builds {found} {} objects, but the derive runs \
         in the compiler on this build's host, {}, which needs {name} {} objects (a \
         proc-macro is built for the host, also when cross-compiling); choose a compiler \
         for the host with {} or {}{advice}",
        cxx.describe(),
        FORMATS[format],
        host.triple,
        FORMATS[host_format],
        choosers[0],
        choosers[1],
    ))
}

/// The file rustc looks for when linking the library `lib` for `host`.
pub fn archive_name(host: &Host, lib: &str) -> String {
    if host.is_msvc() {
        format!("{lib}.lib")
    } else {
        format!("lib{lib}.a")
    }
}

fn chooser_list(host: &Host, tool: &str) -> String {
    let [a, b, c, d] = chooser_names(host, tool);
    format!("{a}, {b}, {c} or {d}")
}

/// Stops the build: `tool`, which is `needs`, did not start.
fn cannot_run(needs: &str, tool: &Tool, e: io::Error, host: &Host, chooser: &str) -> ! {
    fail(&format!(
        "kestrix-derive needs {needs}: cannot run {}: {e}; choose one with {}",
        tool.describe(),
        chooser_list(host, chooser)
    ))
}

/// Stops the build with one message. Cargo 1.84 and later show it as the
/// build's error; older ones know no such directive, and show the script's
/// stderr instead.
fn fail(message: &str) -> ! {
    if cargo_knows_error_directive() {
        println!("cargo::error={message}");
    } else {
        eprintln!("error: {message}");
    }
    process::exit(1);
}

fn cargo_knows_error_directive() -> bool {
    let cargo = match env::var_os("CARGO") {
        Some(cargo) => PathBuf::from(cargo),
        None => PathBuf::from("cargo"),
    };
    let version = match ManuallyDrop::new(Command::new(&cargo)).arg("-V").output() {
        Ok(output) => output.stdout,
        Err(_) => return false,
    };
    // "cargo 1.84.0 (...)": the number after the first dot.
    let mut minor = 0;
    let mut dots = 0;
    for &b in &version {
        match b {
            b'.' => dots += 1,
            b'0'..=b'9' if dots == 1 => minor = minor * 10 + u32::from(b - b'0'),
            _ if dots >= 1 => break,
            _ => {}
        }
    }
    minor >= 84
}

/// Whether `text` contains `part`.
fn has(text: &str, part: &str) -> bool {
    let (text, part) = (text.as_bytes(), part.as_bytes());
    let mut i = 0;
    while i + part.len() <= text.len() {
        if &text[i..i + part.len()] == part {
            return true;
        }
        i += 1;
    }
    false
}

/// Whether the comma-separated `list` holds `item`.
fn has_item(list: &str, item: &str) -> bool {
    let (list, item) = (list.as_bytes(), item.as_bytes());
    let (mut start, mut end) = (0, 0);
    while end <= list.len() {
        if end == list.len() || list[end] == b',' {
            if &list[start..end] == item {
                return true;
            }
            start = end + 1;
        }
        end += 1;
    }
    false
}

/// `x86_64-pc-windows-msvc` as `x86_64_pc_windows_msvc`.
fn underscored(triple: &str) -> String {
    let bytes = triple.as_bytes();
    let mut text = String::new();
    let (mut start, mut i) = (0, 0);
    while i < bytes.len() {
        if bytes[i] == b'-' {
            text.push_str(&triple[start..i]);
            text.push('_');
            start = i + 1;
        }
        i += 1;
    }
    text.push_str(&triple[start..i]);
    text
}

// Values are split and trimmed at whitespace, as a shell splits them. Byte
// loops keep the standard library's Unicode tables out of this script, so
// only ASCII whitespace counts.

/// Whether `b` is ASCII whitespace, vertical tab included.
fn is_space(b: u8) -> bool {
    matches!(b, b' ' | b'\t'..=b'\r')
}

/// `text` without leading and trailing whitespace.
fn trimmed(text: &str) -> &str {
    let bytes = text.as_bytes();
    let (mut start, mut end) = (0, bytes.len());
    while start < end && is_space(bytes[start]) {
        start += 1;
    }
    while end > start && is_space(bytes[end - 1]) {
        end -= 1;
    }
    &text[start..end]
}

/// Adds the whitespace-separated words of `text` to `words`.
fn push_words(mut text: &str, words: &mut Vec<String>) {
    loop {
        let (word, rest) = first_word(text);
        if word.is_empty() {
            return;
        }
        words.push(word.to_string());
        text = rest;
    }
}

/// The first word of `text` (empty when there is none) and what follows it.
fn first_word(text: &str) -> (&str, &str) {
    let bytes = text.as_bytes();
    let mut start = 0;
    while start < bytes.len() && is_space(bytes[start]) {
        start += 1;
    }
    let mut end = start;
    while end < bytes.len() && !is_space(bytes[end]) {
        end += 1;
    }
    (&text[start..end], &text[end..bytes.len()])
}
