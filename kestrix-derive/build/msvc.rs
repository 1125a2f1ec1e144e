//! Windows with MSVC: cl.exe's flags, and finding it where cargo users have
//! it. Rust's MSVC toolchain needs the Visual Studio C++ build tools for its
//! linker, so they are installed, but rarely on PATH: cl.exe is looked for on
//! PATH, then below `VCToolsInstallDir` or `VCINSTALLDIR` (a developer
//! prompt), then in the newest Visual Studio with the C++ tools that
//! `vswhere.exe` reports, with the `INCLUDE` and `LIB` a developer prompt
//! would set. clang-cl on PATH is the last resort.

use std::path::{Path, PathBuf};

use super::{Host, Style, System, Tool, Toolchain};

/// The flags of a cl-style compile beside the unit and its object: no
/// exceptions, no RTTI, the C runtime Rust links (`/MT` with `crt-static`).
pub fn flags(host: &Host) -> Vec<String> {
    let optimisation = match host.opt_level.as_str() {
        "1" | "2" | "3" => "/O2",
        "s" | "z" => "/O1",
        _ => "/Od",
    };
    let runtime = if host.crt_static { "/MT" } else { "/MD" };
    [
        "/nologo",
        "/std:c++17",
        optimisation,
        runtime,
        "/EHs-c-",
        "/GR-",
        "/utf-8",
    ]
    .iter()
    .map(|f| f.to_string())
    .collect()
}

/// The compiler and archiver for an MSVC host, or none when neither Visual
/// Studio's tools nor clang-cl can be found.
pub fn find(host: &Host, system: &dyn System) -> Option<Toolchain> {
    if let Some(cl) = system.find_program("cl") {
        // A developer prompt: INCLUDE and LIB are set already.
        return Some(Toolchain::with_compiler(
            Tool::default(cl),
            Style::Msvc,
            host,
        ));
    }
    let arch = Arch::of(host)?;
    if let Some(tools) = tools_from_prompt(system).or_else(|| tools_from_vswhere(system, &arch)) {
        let cl = tools
            .join("bin")
            .join(arch.host_dir)
            .join(arch.dir)
            .join("cl.exe");
        if system.is_file(&cl) {
            let mut toolchain = Toolchain::with_compiler(Tool::default(cl), Style::Msvc, host);
            toolchain.env = include_and_lib(system, &tools, &arch);
            return Some(toolchain);
        }
    }
    let clang_cl = system.find_program("clang-cl")?;
    let mut toolchain = Toolchain::with_compiler(Tool::default(clang_cl), Style::Msvc, host);
    if let Some(llvm_lib) = system.find_program("llvm-lib") {
        toolchain.ar = Tool::default(llvm_lib);
    }
    Some(toolchain)
}

/// How Visual Studio names the host's architecture in its folders.
pub struct Arch {
    /// The compiler's own architecture: `Hostx64`.
    host_dir: &'static str,
    /// The architecture it builds for, also the libraries' folder: `x64`.
    dir: &'static str,
    /// The vswhere component that holds that compiler.
    component: &'static str,
}

impl Arch {
    fn of(host: &Host) -> Option<Arch> {
        let arch = host.triple.split('-').next().unwrap_or_default();
        let (host_dir, dir, component) = match arch {
            "x86_64" => (
                "Hostx64",
                "x64",
                "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
            ),
            "i686" | "i586" => (
                "Hostx86",
                "x86",
                "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
            ),
            "aarch64" => (
                "Hostarm64",
                "arm64",
                "Microsoft.VisualStudio.Component.VC.Tools.ARM64",
            ),
            _ => return None,
        };
        Some(Arch {
            host_dir,
            dir,
            component,
        })
    }
}

/// The VC tools folder (`...\VC\Tools\MSVC\14.x`) a developer prompt names.
fn tools_from_prompt(system: &dyn System) -> Option<PathBuf> {
    if let Some(tools) = system.var("VCToolsInstallDir") {
        return Some(PathBuf::from(tools));
    }
    let vc = PathBuf::from(system.var("VCINSTALLDIR")?);
    default_tools(system, &vc)
}

/// The VC tools folder of the newest Visual Studio with the C++ tools.
fn tools_from_vswhere(system: &dyn System, arch: &Arch) -> Option<PathBuf> {
    let installer = ["ProgramFiles(x86)", "ProgramFiles"]
        .iter()
        .find_map(|var| {
            let vswhere = Path::new(&system.var(var)?)
                .join("Microsoft Visual Studio")
                .join("Installer")
                .join("vswhere.exe");
            if system.is_file(&vswhere) {
                Some(vswhere)
            } else {
                None
            }
        })?;
    let args = [
        "-latest",
        "-products",
        "*",
        "-requires",
        arch.component,
        "-property",
        "installationPath",
    ];
    let output = system.output_of(&installer, &args)?;
    let installation = output.lines().next()?.trim();
    if installation.is_empty() {
        return None;
    }
    default_tools(system, &Path::new(installation).join("VC"))
}

/// `VC\Tools\MSVC\<version>`, the version as the installation's default
/// records it.
fn default_tools(system: &dyn System, vc: &Path) -> Option<PathBuf> {
    let record = vc
        .join("Auxiliary")
        .join("Build")
        .join("Microsoft.VCToolsVersion.default.txt");
    let version = system.read_text(&record)?;
    Some(vc.join("Tools").join("MSVC").join(version.trim()))
}

/// `INCLUDE` and `LIB` for the compiler in `tools`: its own folders and the
/// newest Windows 10/11 SDK's C runtime and system folders.
fn include_and_lib(system: &dyn System, tools: &Path, arch: &Arch) -> Vec<(String, String)> {
    let mut include = vec![tools.join("include")];
    let mut lib = vec![tools.join("lib").join(arch.dir)];
    if let Some((kits, version)) = windows_sdk(system) {
        for part in ["ucrt", "um", "shared"] {
            include.push(kits.join("Include").join(&version).join(part));
        }
        for part in ["ucrt", "um"] {
            lib.push(kits.join("Lib").join(&version).join(part).join(arch.dir));
        }
    }
    let join = |dirs: Vec<PathBuf>| {
        let texts: Vec<String> = dirs.iter().map(|d| d.display().to_string()).collect();
        texts.join(";")
    };
    vec![
        ("INCLUDE".to_string(), join(include)),
        ("LIB".to_string(), join(lib)),
    ]
}

/// The Windows SDK's root and version: from a developer prompt, else the
/// newest version in the SDK's default place.
fn windows_sdk(system: &dyn System) -> Option<(PathBuf, String)> {
    let kits = match system.var("WindowsSdkDir") {
        Some(dir) => PathBuf::from(dir),
        None => Path::new(&system.var("ProgramFiles(x86)")?)
            .join("Windows Kits")
            .join("10"),
    };
    if let Some(version) = system.var("WindowsSDKVersion") {
        return Some((kits, version.trim_end_matches('\\').to_string()));
    }
    let mut newest: Option<String> = None;
    for name in system.dir_names(&kits.join("Include")) {
        let has_crt = system.is_file(
            &kits
                .join("Include")
                .join(&name)
                .join("ucrt")
                .join("stdlib.h"),
        );
        let newest_so_far = match &newest {
            Some(n) => newer(&name, n),
            None => true,
        };
        if has_crt && newest_so_far {
            newest = Some(name);
        }
    }
    newest.map(|version| (kits, version))
}

/// Whether dotted version `a` is newer than `b`, part by part as numbers.
fn newer(a: &str, b: &str) -> bool {
    let parts = |v: &str| {
        v.split('.')
            .map(|p| p.parse::<u64>().unwrap_or(0))
            .collect::<Vec<_>>()
    };
    parts(a) > parts(b)
}
