//! Links the tool's C++ (item finding, expanding, rendering) and the
//! engine. Both travel in kestrix-derive's package, whose build script
//! compiles the tool's part when this crate turns on its `expand-tool`
//! feature, and tells where the libraries are.

fn main() {
    let dir = match std::env::var("DEP_KESTRIX_ENGINE_0_1_LIB_DIR") {
        Ok(dir) => dir,
        Err(_) => panic!("kestrix-derive was built without its expand-tool feature"),
    };
    println!("cargo:rustc-link-search=native={dir}");
    // The tool's library first: it calls into the engine's.
    println!("cargo:rustc-link-lib=static=kestrix_tool");
    println!("cargo:rustc-link-lib=static=kestrix_engine");
    if let Ok(runtime) = std::env::var("DEP_KESTRIX_ENGINE_0_1_CXX_RUNTIME") {
        println!("cargo:rustc-link-lib={runtime}");
    }
}
