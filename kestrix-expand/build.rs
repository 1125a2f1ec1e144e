//! Builds the derive's engine together with the tool's own C++ (item
//! finding, expanding, rendering) into one static library.

#[allow(dead_code)]
#[path = "../kestrix-derive/build.rs"]
mod engine;

use std::path::Path;

fn main() {
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR"));
    engine::build_engine_with(
        &manifest.join("../kestrix-derive/src"),
        &[&manifest.join("src")],
    );
}
