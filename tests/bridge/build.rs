//! The same engine as kestrix-derive's, built from its sources.

// The derive's own features are not this crate's.
#[allow(dead_code, unknown_lints, unexpected_cfgs)]
#[path = "../../kestrix-derive/build.rs"]
mod engine;

fn main() {
    engine::build_engine(
        &std::path::Path::new(env!("CARGO_MANIFEST_DIR")).join("../../kestrix-derive/src"),
    );
}
