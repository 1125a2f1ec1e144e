// kestrix-expand: what `#[derive(Error)]` generates for the items of Rust
// source files, or the diagnostic it reports, without compiling them.
#ifndef KESTRIX_EXPAND_TOOL_H
#define KESTRIX_EXPAND_TOOL_H

extern "C" {

// The whole command line, `argv[0]` included. Prints to stdout (generated
// code, item diagnostics) and stderr (unreadable or unlexable files, usage);
// returns the exit status: 0 when every item is accepted, 1 when some item
// is rejected, 2 when a file could not be read or lexed or the command line
// is wrong (the other files are still processed).
int kestrix_expand_main(int argc, const char *const *argv);
}

#endif // KESTRIX_EXPAND_TOOL_H
