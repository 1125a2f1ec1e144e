//! The runtime's build script: which compilers get `provide` forwarding.

#[allow(dead_code)]
#[path = "../build.rs"]
mod build_script;

use build_script::{allows_member_access, allows_unstable, minor_version, word};

#[test]
fn nightly_and_bootstrapped_compilers_allow_unstable_features() {
    let cases: &[(&str, Option<&str>, bool)] = &[
        ("rustc 1.96.0-nightly (abc 2026-12-01)", None, true),
        ("rustc 1.90.0-dev", None, true),
        ("rustc 1.95.0 (5980761 2026-04-14)", None, false),
        ("rustc 1.96.0-beta.3 (abc 2026-11-20)", None, false),
        ("rustc 1.95.0 (5980761 2026-04-14)", Some("1"), true),
        (
            "rustc 1.95.0 (5980761 2026-04-14)",
            Some("serde,kestrix"),
            true,
        ),
        (
            "rustc 1.95.0 (5980761 2026-04-14)",
            Some("kestrix_derive"),
            false,
        ),
        ("rustc 1.96.0-nightly (abc 2026-12-01)", Some("-1"), false),
    ];
    for (version, bootstrap, expected) in cases {
        let release = word(version.as_bytes(), 1);
        assert_eq!(
            allows_unstable(release, *bootstrap),
            *expected,
            "{version} {bootstrap:?}"
        );
    }
    assert_eq!(minor_version(word(b"rustc 1.96.0-nightly (abc)\n", 1)), 96);
    assert_eq!(minor_version(word(b"rustc 1.63.0\n", 1)), 63);
    assert_eq!(minor_version(b""), 0);
}

#[test]
fn allow_features_can_take_member_access_away() {
    let cases: &[(&str, bool)] = &[
        ("", true),
        ("-Copt-level=1", true),
        ("-Zallow-features=never_type", false),
        (
            "-Zallow-features=never_type,error_generic_member_access",
            true,
        ),
        (
            "-Cdebuginfo=0\x1f-Z\x1fallow-features=error_generic_member_access",
            true,
        ),
        ("-Z\x1fallow-features=", false),
    ];
    for (flags, expected) in cases {
        assert_eq!(
            allows_member_access(flags.as_bytes()),
            *expected,
            "{flags:?}"
        );
    }
}
