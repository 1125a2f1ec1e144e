#include "manifest.h"

// Its wide-path functions, not deprecated.
#if defined(_WIN32) && !defined(_CRT_SECURE_NO_WARNINGS)
#define _CRT_SECURE_NO_WARNINGS
#endif
#include <stdio.h>

#include "syntax/parse.h"

namespace kx {
namespace {

// Bounds that no real manifest reaches; past them the reader gives up.
constexpr uint32_t kMaxKeyPath = 16;
constexpr uint32_t kMaxDependencies = 256;
constexpr long kMaxManifest = 1 << 22;

// A key or string holding an escape stands for nothing the reader looks
// for: it reads as this, which matches no name.
constexpr Str kUnknownText = "\x01";

// The kinds of dependency table, in the order a name is looked for: the
// one every target of the package sees first.
enum class DependencyTable : uint8_t { Normal, Dev, Build, Workspace, None };

struct Dependency {
  DependencyTable table;
  bool workspace; // `workspace = true`
  Str key;
  Str package; // null when not given
};

enum class TomlToken : uint8_t { End, Newline, Word, String, Punct };

// The dependency entries of one manifest and whether it is a workspace
// root, read in one pass over its tokens; `read` is false on anything that
// is not TOML this reader knows.
class ManifestReader {
public:
  explicit ManifestReader(Str text) : p_(text.begin()), end_(text.end()) {
    if (text.starts_with("\xEF\xBB\xBF"))
      p_ += 3;
  }

  bool read() {
    next();
    while (ok_ && token_ != TomlToken::End) {
      if (token_ == TomlToken::Newline) {
        next();
        continue;
      }
      if (is('['))
        header();
      else
        key_value(table_len_);
      if (token_ != TomlToken::End && !take_newline())
        ok_ = false;
    }
    return ok_;
  }

  bool workspace_root = false;
  Dependency dependencies[kMaxDependencies];
  uint32_t count = 0;

private:
  bool is(char c) const { return token_ == TomlToken::Punct && text_[0] == c; }
  bool take(char c) {
    if (!is(c))
      return ok_ = false;
    next();
    return true;
  }
  bool take_newline() {
    if (token_ != TomlToken::Newline)
      return false;
    next();
    return true;
  }
  void skip_newlines() {
    while (take_newline()) {
    }
  }

  // Moves to the next token: a word (bare key, number, boolean, date), a
  // string, a line end or one punctuation character. Spaces and comments
  // are skipped; a string over lines is a String of unknown text.
  void next() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r'))
      ++p_;
    if (p_ != end_ && *p_ == '#')
      while (p_ != end_ && *p_ != '\n')
        ++p_;
    const char *start = p_;
    if (p_ == end_) {
      token_ = TomlToken::End;
    } else if (*p_ == '\n') {
      ++p_;
      token_ = TomlToken::Newline;
    } else if (*p_ == '"' || *p_ == '\'') {
      token_ = TomlToken::String;
      string(*p_);
      return;
    } else if (is_word_char(*p_)) {
      while (p_ != end_ && is_word_char(*p_))
        ++p_;
      token_ = TomlToken::Word;
    } else {
      ++p_;
      token_ = TomlToken::Punct;
    }
    text_ = Str(start, static_cast<uint32_t>(p_ - start));
  }

  static bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  }

  // A string at its opening `quote`; a basic one may hold escapes.
  void string(char quote) {
    bool multiline = end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote;
    p_ += multiline ? 3 : 1;
    const char *start = p_;
    bool known = !multiline;
    for (;;) {
      if (p_ == end_ || (*p_ == '\n' && !multiline)) {
        ok_ = false;
        token_ = TomlToken::End;
        return;
      }
      if (*p_ == '\\' && quote == '"') {
        known = false;
        p_ += p_ + 1 != end_ ? 2 : 1;
        continue;
      }
      if (*p_ == quote && (!multiline || (end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote)))
        break;
      ++p_;
    }
    text_ = known ? Str(start, static_cast<uint32_t>(p_ - start)) : kUnknownText;
    p_ += multiline ? 3 : 1;
    while (multiline && p_ != end_ && *p_ == quote) // up to two quotes end its text
      ++p_;
  }

  // Keys separated by dots, appended to the path from `len`; the new length.
  uint32_t keys(uint32_t len) {
    for (;;) {
      if (len == kMaxKeyPath || (token_ != TomlToken::Word && token_ != TomlToken::String)) {
        ok_ = false;
        return len;
      }
      path_[len++] = text_;
      next();
      if (!is('.'))
        return len;
      next();
    }
  }

  // `[a.b]` or `[[a.b]]`: the table the following keys belong to. An array
  // of tables holds no dependency, so its keys go nowhere.
  void header() {
    next();
    bool array = is('[');
    if (array)
      next();
    table_len_ = keys(0);
    if (!take(']') || (array && !take(']')))
      return;
    note(table_len_, false);
    if (array) {
      path_[0] = kUnknownText;
      table_len_ = 1;
    }
  }

  // `a.b = value`, the keys appended to the path from `len`.
  void key_value(uint32_t len) {
    len = keys(len);
    if (!ok_ || !take('='))
      return;
    if (token_ == TomlToken::String) {
      note(len, true);
      next();
    } else if (is('{')) {
      note(len, false);
      next();
      for (skip_newlines(); ok_ && !is('}'); skip_newlines()) {
        key_value(len);
        skip_newlines();
        if (is(','))
          next();
        else if (!is('}'))
          ok_ = false;
      }
      take('}');
    } else if (is('[')) {
      // No array names a dependency: skipped, nested ones and all.
      for (uint32_t depth = 0;; next()) {
        depth += is('[') ? 1 : is(']') ? -1 : 0;
        if (depth == 0 || token_ == TomlToken::End)
          break;
      }
      take(']');
    } else {
      // A number, date or boolean, up to what ends a value.
      if (token_ == TomlToken::Word && text_ == "true")
        note(len, false, true);
      while (token_ == TomlToken::Word || (token_ == TomlToken::Punct && !is(',') && !is('}')))
        next();
    }
  }

  // A header or a key, by the path at [0, len), with its value when that
  // is a string or `true`.
  void note(uint32_t len, bool string, bool is_true = false) {
    if (len == 0)
      return;
    if (path_[0] == "workspace")
      workspace_root = true;
    uint32_t at;
    DependencyTable table = table_at(len, &at);
    if (table == DependencyTable::None || len <= at)
      return;
    Dependency *d = dependency(table, path_[at]);
    if (!d || len != at + 2)
      return;
    if (string && path_[at + 1] == "package")
      d->package = text_;
    else if (is_true && path_[at + 1] == "workspace")
      d->workspace = true;
  }

  // Which dependency table the path is in, with `*at` the index of the
  // dependency's key: `[dependencies]`, `[target.'cfg(..)'.dependencies]`,
  // `[workspace.dependencies]` and the others.
  DependencyTable table_at(uint32_t len, uint32_t *at) const {
    uint32_t i = len >= 2 && path_[0] == "workspace" ? 1 : len >= 3 && path_[0] == "target" ? 2 : 0;
    *at = i + 1;
    Str name = path_[i];
    if (i == 1)
      return name == "dependencies" ? DependencyTable::Workspace : DependencyTable::None;
    if (name == "dependencies")
      return DependencyTable::Normal;
    if (name == "dev-dependencies" || name == "dev_dependencies")
      return DependencyTable::Dev;
    if (name == "build-dependencies" || name == "build_dependencies")
      return DependencyTable::Build;
    return DependencyTable::None;
  }

  Dependency *dependency(DependencyTable table, Str key) {
    for (uint32_t i = 0; i < count; ++i)
      if (dependencies[i].table == table && dependencies[i].key == key)
        return &dependencies[i];
    if (count == kMaxDependencies) {
      ok_ = false;
      return nullptr;
    }
    dependencies[count] = Dependency{table, false, key, Str()};
    return &dependencies[count++];
  }

  const char *p_;
  const char *end_;
  bool ok_ = true;
  TomlToken token_ = TomlToken::End;
  Str text_;
  Str path_[kMaxKeyPath];
  uint32_t table_len_ = 0;
};

// The package an entry of the workspace root's dependencies names.
Str inherited_package(const ManifestReader &root, Str key) {
  for (uint32_t i = 0; i < root.count; ++i) {
    const Dependency &d = root.dependencies[i];
    if (d.table == DependencyTable::Workspace && d.key == key)
      return d.package.ptr ? d.package : key;
  }
  return key;
}

// Writes `key` as a crate name; false when it cannot be one.
bool crate_name_of(Str key, char *out, uint32_t cap, uint32_t *len) {
  if (key.empty() || key.len > cap || (key[0] >= '0' && key[0] <= '9'))
    return false;
  for (uint32_t i = 0; i < key.len; ++i) {
    char c = key[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-'))
      return false;
    out[i] = c == '-' ? '_' : c;
  }
  *len = key.len;
  return !is_reserved_word(Str(out, key.len));
}

// A reader on the heap: it is too large for the compiler's stack.
ManifestReader *read_manifest(Str text) {
  void *room = heap_alloc(sizeof(ManifestReader));
  if (!room)
    return nullptr;
  ManifestReader *reader = new (At{room}) ManifestReader(text);
  if (!reader->read()) {
    heap_free(reader);
    return nullptr;
  }
  return reader;
}

} // namespace

RuntimeName runtime_crate_name(Str manifest, const Str *root, char *out, uint32_t cap,
                               uint32_t *len) {
  ManifestReader *member = read_manifest(manifest);
  if (!member)
    return RuntimeName::Own;
  ManifestReader *workspace = nullptr;
  RuntimeName answer = RuntimeName::Own;
  const Dependency *found = nullptr;
  const DependencyTable order[] = {DependencyTable::Normal, DependencyTable::Dev,
                                   DependencyTable::Build};
  for (uint32_t t = 0; t < 3 && !found && answer == RuntimeName::Own; ++t) {
    for (uint32_t i = 0; i < member->count && !found; ++i) {
      const Dependency &d = member->dependencies[i];
      if (d.table != order[t])
        continue;
      Str package = d.package.ptr ? d.package : d.key;
      if (d.workspace && !d.package.ptr) {
        if (root && !workspace)
          workspace = read_manifest(*root);
        if (!workspace || !workspace->workspace_root) {
          answer = RuntimeName::NeedsRoot;
          break;
        }
        package = inherited_package(*workspace, d.key);
      }
      if (package == "kestrix")
        found = &d;
    }
  }
  if (found && found->key != "kestrix" && crate_name_of(found->key, out, cap, len))
    answer = RuntimeName::Renamed;
  heap_free(member);
  heap_free(workspace);
  return answer;
}

// ---- The package's own manifests ---------------------------------------------------

// Paths as the platform's file functions take them: UTF-16 on Windows,
// whose narrow paths are in the ANSI code page and lose what it lacks.
#if defined(_WIN32)
typedef wchar_t PathChar;
#define KX_PATH(text) L##text
extern "C" __declspec(dllimport) unsigned long __stdcall GetEnvironmentVariableW(
    const wchar_t *name, wchar_t *value, unsigned long size);
static FILE *open_file(const PathChar *path) { return _wfopen(path, L"rb"); }
static bool is_separator(PathChar c) { return c == '/' || c == '\\'; }
#else
typedef char PathChar;
#define KX_PATH(text) text
extern "C" char *getenv(const char *name);
static FILE *open_file(const PathChar *path) { return fopen(path, "rb"); }
static bool is_separator(PathChar c) { return c == '/'; }
#endif

constexpr uint32_t kMaxPathChars = 4096;

// The folder of the package being compiled, in `dir`; its length, 0 when
// unknown.
static uint32_t package_dir(PathChar (&dir)[kMaxPathChars]) {
#if defined(_WIN32)
  unsigned long n = GetEnvironmentVariableW(L"CARGO_MANIFEST_DIR", dir, kMaxPathChars);
  return n < kMaxPathChars ? static_cast<uint32_t>(n) : 0;
#else
  const char *value = getenv("CARGO_MANIFEST_DIR");
  size_t n = value ? strlen(value) : 0;
  if (n >= kMaxPathChars)
    return 0;
  memcpy(dir, value, n);
  return static_cast<uint32_t>(n);
#endif
}

// The text of `dir`'s Cargo.toml on the heap, or null; `dir` has room for
// the name after its `len` characters.
static Str read_cargo_toml(PathChar (&dir)[kMaxPathChars], uint32_t len) {
  const PathChar name[] = KX_PATH("/Cargo.toml");
  const uint32_t name_len = sizeof name / sizeof name[0];
  if (len + name_len > kMaxPathChars)
    return Str();
  memcpy(dir + len, name, sizeof name);
  FILE *file = open_file(dir);
  if (!file)
    return Str();
  char *text = nullptr;
  long size = 0;
  for (long room = 0; size == room && room < kMaxManifest;) {
    room = room ? 2 * room : 8192;
    char *grown = static_cast<char *>(heap_realloc(text, static_cast<size_t>(room)));
    if (!grown) {
      size = -1;
      break;
    }
    text = grown;
    size += static_cast<long>(fread(text + size, 1, static_cast<size_t>(room - size), file));
  }
  fclose(file);
  if (size < 0 || size >= kMaxManifest) {
    heap_free(text);
    return Str();
  }
  return Str(text, static_cast<uint32_t>(size));
}

// What the manifests of the package in `dir` name the runtime crate; an
// inherited entry is looked up in the nearest manifest above it, itself
// included, that has a [workspace].
static RuntimeName read_runtime_name(PathChar (&dir)[kMaxPathChars], uint32_t len, char *out,
                                     uint32_t cap, uint32_t *name_len) {
  Str manifest = read_cargo_toml(dir, len);
  if (!manifest.ptr)
    return RuntimeName::Own;
  RuntimeName answer = runtime_crate_name(manifest, nullptr, out, cap, name_len);
  while (answer == RuntimeName::NeedsRoot && len > 0) {
    Str root = read_cargo_toml(dir, len);
    if (root.ptr) {
      answer = runtime_crate_name(manifest, &root, out, cap, name_len);
      heap_free(const_cast<char *>(root.ptr));
    }
    // Up one folder: past the separators at the end, then the last name.
    while (len > 0 && is_separator(dir[len - 1]))
      --len;
    while (len > 0 && !is_separator(dir[len - 1]))
      --len;
  }
  heap_free(const_cast<char *>(manifest.ptr));
  return answer == RuntimeName::Renamed ? answer : RuntimeName::Own;
}

// The last package asked about and its answer, kept for the process: rustc
// expands for one package, and a server expanding for an editor runs one
// expansion at a time, each with its package's CARGO_MANIFEST_DIR.
static PathChar cached_dir[kMaxPathChars];
static uint32_t cached_dir_len = UINT32_MAX;
static char cached_name[64];
static uint32_t cached_name_len;

Str package_runtime_name() {
  PathChar dir[kMaxPathChars];
  uint32_t len = package_dir(dir);
  if (len != cached_dir_len || memcmp(dir, cached_dir, len * sizeof(PathChar)) != 0) {
    memcpy(cached_dir, dir, len * sizeof(PathChar));
    cached_dir_len = len;
    uint32_t name_len = 0;
    if (len == 0 || read_runtime_name(dir, len, cached_name, sizeof cached_name, &name_len) !=
                        RuntimeName::Renamed)
      name_len = 0;
    cached_name_len = name_len;
  }
  return cached_name_len ? Str(cached_name, cached_name_len) : Str("kestrix");
}

} // namespace kx
