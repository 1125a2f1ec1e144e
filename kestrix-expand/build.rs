//! Links the tool's C++ (item finding, expanding, rendering) with the
//! engine's. Both travel in kestrix-derive's package, whose build script
//! compiles them into one library when this crate turns on its
//! `expand-tool` feature, and tells where it is.

fn main() {
    let dir = match std::env::var("DEP_KESTRIX_ENGINE_0_1_LIB_DIR") {
        Ok(dir) => dir,
        Err(_) => panic!("kestrix-derive was built without its expand-tool feature"),
    };
    println!("cargo:rustc-link-search=native={dir}");
    println!("cargo:rustc-link-lib=static=kestrix_tool");
    if let Ok(runtime) = std::env::var("DEP_KESTRIX_ENGINE_0_1_CXX_RUNTIME") {
        println!("cargo:rustc-link-lib={runtime}");
    }
}
