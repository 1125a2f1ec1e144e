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
constexpr long kMaxManifest = 1 << 22;

// A key or string holding an escape stands for nothing the reader looks
// for: it reads as this, which matches no name.
constexpr Str kUnknownText = "\x01";

// The dependency tables by the order a name is looked for in them, the one
// every target of the package sees first; then the workspace's, and none.
constexpr int kNormalTable = 0, kDevTable = 1, kBuildTable = 2, kWorkspaceTable = 3, kNoTable = -1;

enum class TomlToken : uint8_t { End, Newline, Word, String, Punct };

static bool is_toml_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Whether the key `word` is `name`, also spelt with `_` for `-` as cargo
// still takes (`dev_dependencies`).
static bool is_toml_key(Str word, Str name) {
  if (word.len != name.len)
    return false;
  for (uint32_t i = 0; i < word.len; ++i)
    if ((word[i] == '_' ? '-' : word[i]) != name[i])
      return false;
  return true;
}

// One pass over a manifest's tokens: the first dependency that is the
// runtime crate, by table order, and what the answer may still depend on.
// `read` is false on anything that is not TOML this reader knows.
class ManifestReader {
public:
  // `inherited`, when known, is the workspace's key for the runtime crate:
  // a `workspace = true` entry of that key is it.
  ManifestReader(Str text, const Str *inherited)
      : p_(text.begin()), end_(text.end()), inherited_(inherited) {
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
  Str workspace_key; // the `[workspace.dependencies]` key of the runtime crate
  Str found_key;     // the dependency that is the runtime crate, or null
  int found_table = kWorkspaceTable;
  int inherited_table = kWorkspaceTable; // the first inheriting another key before it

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
    } else if (*p_ == '"' || *p_ == '\'') {
      token_ = TomlToken::String;
      string(*p_);
      return;
    } else if (is_toml_word_char(*p_)) {
      while (p_ != end_ && is_toml_word_char(*p_))
        ++p_;
      token_ = TomlToken::Word;
    } else {
      token_ = *p_++ == '\n' ? TomlToken::Newline : TomlToken::Punct;
    }
    text_ = Str(start, static_cast<uint32_t>(p_ - start));
  }

  // A string at its opening `quote`; a basic one may hold escapes.
  void string(char quote) {
    bool multiline = end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote;
    p_ += multiline ? 3 : 1;
    const char *start = p_;
    bool known = !multiline;
    for (; p_ != end_ && (multiline || *p_ != '\n'); ++p_) {
      if (*p_ == '\\' && quote == '"' && p_ + 1 != end_) {
        known = false;
        ++p_;
      } else if (*p_ == quote &&
                 (!multiline || (end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote))) {
        text_ = known ? Str(start, static_cast<uint32_t>(p_ - start)) : kUnknownText;
        p_ += multiline ? 3 : 1;
        while (multiline && p_ != end_ && *p_ == quote) // up to two quotes end its text
          ++p_;
        return;
      }
    }
    ok_ = false;
    token_ = TomlToken::End;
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
    note(table_len_, false, false);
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
      note(len, true, false);
      next();
    } else if (is('{')) {
      note(len, false, false);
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
      for (int depth = 0;; next()) {
        depth += is('[') ? 1 : is(']') ? -1 : 0;
        if (depth == 0 || token_ == TomlToken::End)
          break;
      }
      take(']');
    } else {
      // A number, date or boolean, up to what ends a value.
      note(len, false, token_ == TomlToken::Word && text_ == "true");
      while (token_ == TomlToken::Word || (token_ == TomlToken::Punct && !is(',') && !is('}')))
        next();
    }
  }

  // A header or a key, by the path at [0, len), with its value when that
  // is a string (the current token) or `true`.
  void note(uint32_t len, bool string, bool is_true) {
    if (len == 0)
      return;
    if (is_toml_key(path_[0], "workspace"))
      workspace_root = true;
    // `[dependencies]`, `[target.'cfg(..)'.dependencies]`,
    // `[workspace.dependencies]` and the others; `at` is the key's index.
    uint32_t at = len >= 2 && is_toml_key(path_[0], "workspace") ? 1
                  : len >= 3 && is_toml_key(path_[0], "target")  ? 2
                                                                 : 0;
    Str name = path_[at++];
    int table = is_toml_key(name, "dependencies")         ? kNormalTable
                : is_toml_key(name, "dev-dependencies")   ? kDevTable
                : is_toml_key(name, "build-dependencies") ? kBuildTable
                                                          : kNoTable;
    if (at == 2)
      table = table == kNormalTable ? kWorkspaceTable : kNoTable;
    if (table == kNoTable || len <= at)
      return;
    Str key = path_[at];
    Str field = len == at + 2 ? path_[at + 1] : Str();
    bool runtime = is_toml_key(key, "kestrix") ||
                   (string && is_toml_key(field, "package") && is_toml_key(text_, "kestrix"));
    if (table == kWorkspaceTable) {
      if (runtime && !workspace_key.ptr)
        workspace_key = key;
      return;
    }
    if (!runtime && is_true && is_toml_key(field, "workspace")) {
      runtime = inherited_ && key == *inherited_;
      // Only one before what is found so far can be it.
      if (table < found_table && table < inherited_table)
        inherited_table = table;
    }
    if (runtime && table < found_table) {
      found_table = table;
      found_key = key;
    }
  }

  const char *p_;
  const char *end_;
  const Str *inherited_;
  bool ok_ = true;
  TomlToken token_ = TomlToken::End;
  Str text_;
  Str path_[kMaxKeyPath];
  uint32_t table_len_ = 0;
};

} // namespace

RuntimeName runtime_crate_name(Str manifest, const Str *root, char *out, uint32_t cap,
                               uint32_t *len) {
  ManifestReader member(manifest, nullptr);
  if (!member.read())
    return RuntimeName::Own;
  Str key = member.found_key;
  // An inherited entry before the one found may be it: the root tells.
  if (member.inherited_table != kWorkspaceTable && member.inherited_table <= member.found_table) {
    ManifestReader workspace(root ? *root : Str(), nullptr);
    if (!root || !workspace.read() || !workspace.workspace_root)
      return RuntimeName::NeedsRoot;
    ManifestReader again(manifest, &workspace.workspace_key);
    key = workspace.workspace_key.ptr && again.read() ? again.found_key : key;
  }
  if (!key.ptr || key.len > cap || is_toml_key(key, "kestrix"))
    return RuntimeName::Own;
  for (uint32_t i = 0; i < key.len; ++i) {
    if (!is_toml_word_char(key[i]))
      return RuntimeName::Own;
    out[i] = key[i] == '-' ? '_' : key[i];
  }
  // Cargo takes no leading digit, but a keyword, which no path can name.
  *len = key.len;
  bool name = !(key[0] >= '0' && key[0] <= '9') && !is_reserved_word(Str(out, key.len));
  return name ? RuntimeName::Renamed : RuntimeName::Own;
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
  size_t n = value ? strlen(value) : kMaxPathChars;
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
