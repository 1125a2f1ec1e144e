//! macOS: the engine is built for macOS, as the proc-macro is, also when the
//! build's environment is set up for another Apple platform (an iOS build
//! from Xcode, say), which Apple's clang would otherwise follow.

use std::path::Path;

use super::{trimmed, Host, System, Toolchain};

/// The variables through which clang builds for another Apple platform.
const OTHER_PLATFORMS: &[&str] = &[
    "IPHONEOS_DEPLOYMENT_TARGET",
    "TVOS_DEPLOYMENT_TARGET",
    "WATCHOS_DEPLOYMENT_TARGET",
    "XROS_DEPLOYMENT_TARGET",
    "DRIVERKIT_DEPLOYMENT_TARGET",
];

/// Adds the macOS deployment target to the flags (the user's, else the
/// default rustc has for the host) and keeps other platforms' variables and
/// SDK from the compile.
pub fn settle(host: &Host, system: &dyn System, toolchain: &mut Toolchain) {
    let version = match system.var("MACOSX_DEPLOYMENT_TARGET") {
        Some(version) if !trimmed(&version).is_empty() => trimmed(&version).to_string(),
        _ if host.triple.starts_with("aarch64") => "11.0".to_string(),
        _ => "10.12".to_string(),
    };
    toolchain
        .flags
        .push(format!("-mmacosx-version-min={version}"));
    for name in OTHER_PLATFORMS {
        toolchain.env_removed.push(name.to_string());
    }
    if let Some(sdk) = system.var("SDKROOT") {
        let is_macos = Path::new(trimmed(&sdk))
            .file_name()
            .map_or(false, |name| name.to_string_lossy().starts_with("MacOSX"));
        if !is_macos {
            toolchain.env_removed.push("SDKROOT".to_string());
        }
    }
}
