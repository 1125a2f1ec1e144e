// The name a user's crate gives the runtime crate, read from its package
// manifest (Cargo.toml): `errs = { package = "kestrix" }` makes generated
// paths begin with `errs`. Only the TOML that can say so is understood: the
// dependency tables, plain and target-specific, their inline and dotted
// forms, and `workspace = true` entries resolved through the workspace
// root's `[workspace.dependencies]`. Anything this reader cannot follow
// leaves the crate's own name, and the compiler reports what is wrong.
#ifndef KESTRIX_MANIFEST_H
#define KESTRIX_MANIFEST_H

#include "syntax/base.h"

namespace kx {

// The name the package being compiled gives the runtime crate: the
// manifest in CARGO_MANIFEST_DIR (and its workspace root's), read once per
// process and package; `kestrix` when it is not renamed, or cannot be read.
// The text stays valid until the next call.
Str package_runtime_name();

enum class RuntimeName {
  Own,       // `kestrix`: its own name, not a dependency, or unreadable
  Renamed,   // another name, written to the caller's buffer
  NeedsRoot, // an entry is inherited: ask again with the workspace root's
             // manifest; also the answer when `root` is no workspace root
};

// What `manifest` (with `root`, the workspace root's manifest, or null when
// not known yet) names the runtime crate. A renamed crate's name, as code
// writes it (`-` as `_`), goes to `out`, which has room for `cap` bytes;
// `*len` is its length.
RuntimeName runtime_crate_name(Str manifest, const Str *root, char *out, uint32_t cap,
                               uint32_t *len);

} // namespace kx

#endif // KESTRIX_MANIFEST_H
