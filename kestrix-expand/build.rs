//! Builds the derive's engine together with the tool's own C++ (item
//! finding, expanding, rendering) into one static library. The tool's files
//! may reuse the engine's file-local names, so each is a unit of its own.

#[allow(dead_code)]
#[path = "../kestrix-derive/build.rs"]
mod engine;

use std::path::Path;

fn main() {
    let manifest = Path::new(env!("CARGO_MANIFEST_DIR"));
    let engine_src = manifest.join("../kestrix-derive/src");
    let tool_src = manifest.join("src");
    let mut units = engine::engine_units(&engine_src).to_vec();
    for file in ["items.cpp", "render.cpp", "tool.cpp"] {
        units.push(tool_src.join(file));
    }
    engine::build_engine_from(&[engine_src, tool_src], &units);
}
