//! Windows with MSVC: cl.exe's flags, and finding it where cargo users have
//! it. Rust's MSVC toolchain needs the Visual Studio C++ build tools for its
//! linker, so they are installed, but rarely on PATH: cl.exe is looked for on
//! PATH, then below `VCToolsInstallDir` or `VCINSTALLDIR` (a developer
//! prompt; either only when the prompt builds for the host), then in the
//! newest Visual Studio with the C++ tools for the host that `vswhere.exe`
//! reports (a preview when there is nothing else), with the `INCLUDE` and
//! `LIB` a developer prompt would set. clang-cl on PATH is the last resort.

use std::path::{Path, PathBuf};

use super::{no_compiler, Host, Style, System, Tool, Toolchain};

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

/// The compiler and archiver for an MSVC host, or why there are none.
pub fn find(host: &Host, system: &dyn System) -> Result<Toolchain, String> {
    let arch = Arch::of(host);
    // A developer prompt for another machine (the plain one builds for x86)
    // is passed by, as if none were open.
    let prompt = foreign_prompt(host, system);
    if prompt.is_none() {
        if let Some(cl) = system.find_program("cl") {
            // INCLUDE and LIB are set already.
            let mut cl = Tool::default(cl);
            cl.chosen_by = Some("PATH".to_string());
            return Ok(Toolchain::with_compiler(cl, Style::Msvc, host));
        }
    }
    if let Some(arch) = &arch {
        // The prompt's tools, then the newest Visual Studio with the C++
        // tools, then the newest preview.
        for source in 0..3 {
            let tools = match source {
                0 if prompt.is_none() => tools_from_prompt(system),
                0 => None,
                1 => tools_from_vswhere(system, arch, false),
                _ => tools_from_vswhere(system, arch, true),
            };
            let tools = match tools {
                Some(tools) => tools,
                None => continue,
            };
            for host_dir in arch.host_dirs {
                let cl = tools
                    .join("bin")
                    .join(host_dir)
                    .join(arch.dir)
                    .join("cl.exe");
                if system.is_file(&cl) {
                    let env = include_and_lib(system, &tools, arch, &cl)?;
                    let mut toolchain =
                        Toolchain::with_compiler(Tool::default(cl), Style::Msvc, host);
                    toolchain.env = env;
                    return Ok(toolchain);
                }
            }
        }
    }
    if let Some(clang_cl) = system.find_program("clang-cl") {
        let mut toolchain = Toolchain::with_compiler(Tool::default(clang_cl), Style::Msvc, host);
        if let Some(llvm_lib) = system.find_program("llvm-lib") {
            toolchain.ar = Tool::default(llvm_lib);
        }
        return Ok(toolchain);
    }
    let mut message = no_compiler(host, "cl.exe, Visual Studio, clang-cl");
    let without_tools = match &arch {
        Some(arch) if vswhere(system, &["-requires", arch.component]).is_none() => {
            vswhere(system, &[]).map(|installation| (arch, installation))
        }
        _ => None,
    };
    if let Some((arch, installation)) = without_tools {
        message.push_str(&format!(
            "; the Visual Studio at {installation} has no C++ build tools for {}: add them \
             (\"Desktop development with C++\") with the Visual Studio Installer",
            arch.dir
        ));
    }
    message.push_str(&prompt_advice(host, system));
    Err(message)
}

/// The target of a developer prompt open for another machine than `host`.
fn foreign_prompt(host: &Host, system: &dyn System) -> Option<String> {
    let target = system.var("VSCMD_ARG_TGT_ARCH")?;
    match Arch::of(host) {
        Some(arch) if target.eq_ignore_ascii_case(arch.dir) => None,
        _ => Some(target),
    }
}

/// What to do about a developer prompt open for another machine, as the
/// end of a message; empty without one.
pub fn prompt_advice(host: &Host, system: &dyn System) -> String {
    match (foreign_prompt(host, system), Arch::of(host)) {
        (Some(target), Some(arch)) => format!(
            "; the developer prompt builds for {target} (VSCMD_ARG_TGT_ARCH): open one for {} \
             (`vcvarsall.bat {}`, or `Enter-VsDevShell -Arch {}`), or build outside it",
            arch.dir, arch.dir, arch.dir
        ),
        _ => String::new(),
    }
}

/// How Visual Studio names the host's architecture in its folders.
pub struct Arch {
    /// The compilers' own architectures that can build for it, the best
    /// first: `Hostx64`.
    host_dirs: &'static [&'static str],
    /// The architecture it builds for, also the libraries' folder: `x64`.
    dir: &'static str,
    /// The vswhere component that holds that compiler.
    component: &'static str,
}

impl Arch {
    fn of(host: &Host) -> Option<Arch> {
        let arch = host.triple.split('-').next().unwrap_or_default();
        let x86_tools = "Microsoft.VisualStudio.Component.VC.Tools.x86.x64";
        let (host_dirs, dir, component): (&'static [&'static str], _, _) = match arch {
            "x86_64" => (&["Hostx64", "Hostx86"], "x64", x86_tools),
            "i686" | "i586" => (&["Hostx86", "Hostx64"], "x86", x86_tools),
            // Visual Studio before 17.4 has no ARM64 compilers of its own;
            // ARM64 Windows runs the x64 and x86 ones.
            "aarch64" => (
                &["Hostarm64", "Hostx64", "Hostx86"],
                "arm64",
                "Microsoft.VisualStudio.Component.VC.Tools.ARM64",
            ),
            _ => return None,
        };
        Some(Arch {
            host_dirs,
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

/// The VC tools folder of the newest Visual Studio (or preview) with the
/// C++ tools for `arch`.
fn tools_from_vswhere(system: &dyn System, arch: &Arch, prerelease: bool) -> Option<PathBuf> {
    let mut args = vec!["-requires", arch.component];
    if prerelease {
        args.push("-prerelease");
    }
    let installation = vswhere(system, &args)?;
    default_tools(system, &Path::new(&installation).join("VC"))
}

/// The newest Visual Studio installation that vswhere reports with `args`.
fn vswhere(system: &dyn System, args: &[&str]) -> Option<String> {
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
    // Without -utf8 it writes in the console's code page, which a folder
    // with non-ASCII letters would not survive.
    let mut all = vec![
        "-latest",
        "-products",
        "*",
        "-utf8",
        "-property",
        "installationPath",
    ];
    all.extend_from_slice(args);
    let output = system.output_of(&installer, &all)?;
    let installation = output.lines().next()?.trim();
    if installation.is_empty() {
        return None;
    }
    Some(installation.to_string())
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

/// `INCLUDE` and `LIB` for `cl` in `tools`: its own folders and the newest
/// Windows 10/11 SDK's C runtime and system folders; an error without an
/// SDK, where cl would fail on the first C header.
fn include_and_lib(
    system: &dyn System,
    tools: &Path,
    arch: &Arch,
    cl: &Path,
) -> Result<Vec<(String, String)>, String> {
    let (kits, version) = windows_sdk(system).ok_or_else(|| {
        format!(
            "kestrix-derive found the C++ compiler {}, but no Windows SDK with the C runtime \
             (looked in WindowsSdkDir, the registry's KitsRoot10 and \
             %ProgramFiles(x86)%\\Windows Kits\\10); install a Windows 11 or 10 SDK with the \
             Visual Studio Installer, or build in a developer prompt",
            cl.display()
        )
    })?;
    let mut include = vec![tools.join("include")];
    let mut lib = vec![tools.join("lib").join(arch.dir)];
    for part in ["ucrt", "um", "shared"] {
        include.push(kits.join("Include").join(&version).join(part));
    }
    for part in ["ucrt", "um"] {
        lib.push(kits.join("Lib").join(&version).join(part).join(arch.dir));
    }
    let join = |dirs: Vec<PathBuf>| {
        let texts: Vec<String> = dirs.iter().map(|d| d.display().to_string()).collect();
        texts.join(";")
    };
    Ok(vec![
        ("INCLUDE".to_string(), join(include)),
        ("LIB".to_string(), join(lib)),
    ])
}

/// The Windows SDK's root and version: a developer prompt's, else the one
/// the registry records, else the SDK's default place; the version the
/// prompt names, else the newest with the C runtime's headers.
fn windows_sdk(system: &dyn System) -> Option<(PathBuf, String)> {
    let default_root = system
        .var("ProgramFiles(x86)")
        .map(|dir| Path::new(&dir).join("Windows Kits").join("10"));
    let roots = [
        system.var("WindowsSdkDir").map(PathBuf::from),
        kits_root_from_registry(system),
        default_root,
    ];
    for kits in roots.into_iter().flatten() {
        let has_crt = |version: &str| {
            system.is_file(
                &kits
                    .join("Include")
                    .join(version)
                    .join("ucrt")
                    .join("stdlib.h"),
            )
        };
        if let Some(version) = system.var("WindowsSDKVersion") {
            let version = version.trim_end_matches('\\');
            if has_crt(version) {
                return Some((kits, version.to_string()));
            }
        }
        let mut newest: Option<String> = None;
        for name in system.dir_names(&kits.join("Include")) {
            let newest_so_far = match &newest {
                Some(n) => newer(&name, n),
                None => true,
            };
            if newest_so_far && has_crt(&name) {
                newest = Some(name);
            }
        }
        if let Some(version) = newest {
            return Some((kits, version));
        }
    }
    None
}

/// The SDK's root as its installer records it (32-bit registry view).
fn kits_root_from_registry(system: &dyn System) -> Option<PathBuf> {
    let key = r"HKLM\SOFTWARE\Microsoft\Windows Kits\Installed Roots";
    let args = ["query", key, "/v", "KitsRoot10", "/reg:32"];
    let output = system.output_of(Path::new("reg"), &args)?;
    // `    KitsRoot10    REG_SZ    C:\Program Files (x86)\Windows Kits\10\`
    let line = output
        .lines()
        .find(|line| line.trim_start().starts_with("KitsRoot10"))?;
    let (_, root) = line.split_once("REG_SZ")?;
    Some(PathBuf::from(root.trim()))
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
