//! The same engine as kestrix-derive's, built from its sources.

#[allow(dead_code)]
#[path = "../../kestrix-derive/build.rs"]
mod engine;

fn main() {
    engine::build_engine(&std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("../../kestrix-derive/src"));
}
