// Names the compiler in the program's report.
fn main() {
    let rustc = std::env::var("RUSTC").unwrap_or_else(|_| "rustc".to_string());
    let out = std::process::Command::new(rustc)
        .arg("-V")
        .output()
        .expect("rustc -V");
    let version = String::from_utf8_lossy(&out.stdout);
    println!("cargo:rustc-env=KESTRIX_RUSTC_VERSION={}", version.trim());
}
