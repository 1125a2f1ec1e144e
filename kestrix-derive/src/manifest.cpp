#include "manifest.h"

#include "syntax/parse.h"

namespace kx {
namespace {

// Bounds that no real manifest reaches; past them the reader gives up.
constexpr uint32_t kMaxKeyPath = 16;
constexpr uint32_t kMaxDependencies = 512;
constexpr uint32_t kMaxTomlNesting = 32;

// The kinds of dependency table, in the order a name is looked for: the
// one every target of the package sees first.
enum class DependencyTable : uint8_t { Normal, Dev, Build, Workspace, None };

// One dependency, as the entries under its key say.
struct Dependency {
  DependencyTable table;
  Str key;
  Str package; // empty when not given
  bool workspace;
};

// A value as far as the reader cares: a plain string, `true`, or anything.
struct TomlValue {
  enum Kind : uint8_t { Other, String, True } kind = Other;
  Str text;
};

// A key or string that holds an escape or a newline stands for nothing the
// reader looks for: it is kept as empty, which matches no name.
constexpr Str kUnknownKey = Str();

// The dependency entries and the workspace marker of one manifest, read in
// one pass; `ok` turns false on anything that is not TOML this reader knows.
class ManifestReader {
public:
  explicit ManifestReader(Str text) : p_(text.begin()), end_(text.end()) {
    if (at("\xEF\xBB\xBF"))
      p_ += 3;
  }

  bool read() {
    while (ok_) {
      skip_blank_lines();
      if (p_ == end_)
        break;
      if (*p_ == '[')
        header();
      else
        key_value(table_, table_len_, 0);
      end_line();
    }
    return ok_;
  }

  bool is_workspace_root() const { return workspace_root_; }
  const Dependency *entries() const { return entries_; }
  uint32_t entry_count() const { return count_; }

private:
  bool at(char c) const { return p_ != end_ && *p_ == c; }
  bool at(const char *s) const {
    size_t n = strlen(s);
    return static_cast<size_t>(end_ - p_) >= n && memcmp(p_, s, n) == 0;
  }
  void fail() {
    ok_ = false;
    p_ = end_;
  }
  void skip_spaces() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t'))
      ++p_;
  }
  void skip_comment() {
    if (at('#'))
      while (p_ != end_ && *p_ != '\n')
        ++p_;
  }
  // Spaces, comments and line ends, as between the values of an array.
  void skip_blank_lines() {
    for (;;) {
      skip_spaces();
      skip_comment();
      if (at('\n') || at("\r\n"))
        p_ += *p_ == '\r' ? 2 : 1;
      else
        return;
    }
  }
  // After a header or a key's value: nothing but a comment on the line.
  void end_line() {
    skip_spaces();
    skip_comment();
    if (at("\r\n"))
      p_ += 2;
    else if (at('\n'))
      ++p_;
    else if (p_ != end_)
      fail();
  }

  // `[a.b]` or `[[a.b]]`: the table the following keys belong to. An array
  // of tables holds no dependency, so its keys go nowhere.
  void header() {
    bool array = at("[[");
    p_ += array ? 2 : 1;
    skip_spaces();
    table_len_ = 0;
    key(table_, &table_len_);
    skip_spaces();
    if (!at(array ? "]]" : "]"))
      return fail();
    p_ += array ? 2 : 1;
    note(table_, table_len_, TomlValue());
    if (array) {
      table_[0] = kUnknownKey;
      table_len_ = 1;
    }
  }

  // `a.b."c" = value`, its path appended to `path[0, len)`.
  void key_value(Str *path, uint32_t len, uint32_t nesting) {
    Str full[kMaxKeyPath];
    for (uint32_t i = 0; i < len; ++i)
      full[i] = path[i];
    key(full, &len);
    skip_spaces();
    if (!at('='))
      return fail();
    ++p_;
    skip_spaces();
    value(full, len, nesting);
  }

  // One or more simple keys separated by dots, appended to `path`.
  void key(Str *path, uint32_t *len) {
    for (;;) {
      if (*len == kMaxKeyPath)
        return fail();
      path[(*len)++] = simple_key();
      if (!ok_)
        return;
      skip_spaces();
      if (!at('.'))
        return;
      ++p_;
      skip_spaces();
    }
  }

  Str simple_key() {
    if (at('"') || at('\''))
      return quoted(*p_);
    const char *start = p_;
    while (p_ != end_ && (isalnum_ascii(*p_) || *p_ == '_' || *p_ == '-'))
      ++p_;
    if (p_ == start)
      fail();
    return Str(start, static_cast<uint32_t>(p_ - start));
  }

  static bool isalnum_ascii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }

  // A one-line string in `quote`s, at its opening quote; its text, or
  // kUnknownKey when it holds an escape.
  Str quoted(char quote) {
    ++p_;
    const char *start = p_;
    bool escaped = false;
    while (p_ != end_ && *p_ != quote && *p_ != '\n') {
      if (*p_ == '\\' && quote == '"') {
        escaped = true;
        if (++p_ == end_)
          break;
      }
      ++p_;
    }
    if (!at(quote)) {
      fail();
      return kUnknownKey;
    }
    Str text(start, static_cast<uint32_t>(p_ - start));
    ++p_;
    return escaped ? kUnknownKey : text;
  }

  // A string over several lines, at its opening `"""` or `'''`.
  void skip_multiline(char quote) {
    p_ += 3;
    for (;;) {
      if (p_ == end_)
        return fail();
      if (*p_ == '\\' && quote == '"') {
        p_ += p_ + 1 != end_ ? 2 : 1;
        continue;
      }
      if (*p_ == quote && end_ - p_ >= 3 && p_[1] == quote && p_[2] == quote) {
        p_ += 3;
        while (at(quote)) // up to two quotes may end the string's text
          ++p_;
        return;
      }
      ++p_;
    }
  }

  void value(Str *path, uint32_t len, uint32_t nesting) {
    if (nesting == kMaxTomlNesting)
      return fail();
    TomlValue v;
    if (at("\"\"\"") || at("'''")) {
      skip_multiline(*p_);
    } else if (at('"') || at('\'')) {
      v.text = quoted(*p_);
      v.kind = TomlValue::String;
    } else if (at('{')) {
      return inline_table(path, len, nesting + 1);
    } else if (at('[')) {
      return array(nesting + 1);
    } else {
      // Numbers, dates, booleans: up to what ends a value.
      const char *start = p_;
      while (p_ != end_ && !strchr(" \t\r\n,]}#", *p_))
        ++p_;
      if (p_ == start)
        return fail();
      if (Str(start, static_cast<uint32_t>(p_ - start)) == "true")
        v.kind = TomlValue::True;
    }
    note(path, len, v);
  }

  // `{ k = v, ... }`; newlines inside are taken too, as newer TOML allows.
  void inline_table(Str *path, uint32_t len, uint32_t nesting) {
    ++p_;
    note(path, len, TomlValue());
    for (;;) {
      skip_blank_lines();
      if (at('}'))
        break;
      key_value(path, len, nesting);
      if (!ok_)
        return;
      skip_blank_lines();
      if (at(','))
        ++p_;
      else if (!at('}'))
        return fail();
    }
    ++p_;
  }

  // `[ v, ... ]`: no array says anything of a dependency's name.
  void array(uint32_t nesting) {
    ++p_;
    Str nowhere[1] = {kUnknownKey};
    for (;;) {
      skip_blank_lines();
      if (at(']'))
        break;
      value(nowhere, 1, nesting);
      if (!ok_)
        return;
      skip_blank_lines();
      if (at(','))
        ++p_;
      else if (!at(']'))
        return fail();
    }
    ++p_;
  }

  // A table header or a key with its value, by its whole path.
  void note(const Str *path, uint32_t len, TomlValue v) {
    if (len == 0)
      return;
    if (path[0] == "workspace")
      workspace_root_ = true;
    uint32_t at = 0;
    DependencyTable table = table_at(path, len, &at);
    if (table == DependencyTable::None || len <= at)
      return;
    Dependency *e = entry(table, path[at]);
    if (!e || len != at + 2 || v.kind == TomlValue::Other)
      return;
    Str field = path[at + 1];
    if (field == "package" && v.kind == TomlValue::String)
      e->package = v.text;
    else if (field == "workspace" && v.kind == TomlValue::True)
      e->workspace = true;
  }

  // Which dependency table `path` is in, with `*at` the index of the
  // dependency's key: `[dependencies]`, `[target.'cfg(..)'.dependencies]`,
  // `[workspace.dependencies]` and the others.
  static DependencyTable table_at(const Str *path, uint32_t len, uint32_t *at) {
    uint32_t i = 0;
    if (len >= 2 && path[0] == "workspace")
      i = 1;
    else if (len >= 3 && path[0] == "target")
      i = 2;
    *at = i + 1;
    Str name = path[i];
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

  Dependency *entry(DependencyTable table, Str key) {
    for (uint32_t i = 0; i < count_; ++i)
      if (entries_[i].table == table && entries_[i].key == key)
        return &entries_[i];
    if (count_ == kMaxDependencies) {
      fail();
      return nullptr;
    }
    entries_[count_] = Dependency{table, key, Str(), false};
    return &entries_[count_++];
  }

  const char *p_;
  const char *end_;
  bool ok_ = true;
  bool workspace_root_ = false;
  Str table_[kMaxKeyPath];
  uint32_t table_len_ = 0;
  Dependency entries_[kMaxDependencies];
  uint32_t count_ = 0;
};

const Dependency *find_dependency(const ManifestReader &r, DependencyTable table, Str key) {
  for (uint32_t i = 0; i < r.entry_count(); ++i)
    if (r.entries()[i].table == table && r.entries()[i].key == key)
      return &r.entries()[i];
  return nullptr;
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

} // namespace

RuntimeName runtime_crate_name(Str manifest, const Str *root, char *out, uint32_t cap,
                               uint32_t *len) {
  // The readers are large: on the heap, not the compiler's stack.
  void *room = heap_alloc(sizeof(ManifestReader));
  if (!room)
    return RuntimeName::Own;
  ManifestReader *member = new (At{room}) ManifestReader(manifest);
  ManifestReader *workspace = nullptr;
  RuntimeName answer = RuntimeName::Own;
  if (member->read()) {
    const DependencyTable order[] = {DependencyTable::Normal, DependencyTable::Dev,
                                     DependencyTable::Build};
    const Dependency *found = nullptr;
    for (DependencyTable table : order) {
      for (uint32_t i = 0; i < member->entry_count() && !found; ++i) {
        const Dependency &e = member->entries()[i];
        if (e.table != table)
          continue;
        Str package = e.package.ptr ? e.package : e.key;
        if (e.workspace && !e.package.ptr) {
          if (!root) {
            answer = RuntimeName::NeedsRoot;
            break;
          }
          if (!workspace) {
            room = heap_alloc(sizeof(ManifestReader));
            if (!room)
              break;
            workspace = new (At{room}) ManifestReader(*root);
            if (!workspace->read() || !workspace->is_workspace_root()) {
              answer = RuntimeName::NeedsRoot;
              break;
            }
          }
          const Dependency *inherited =
              find_dependency(*workspace, DependencyTable::Workspace, e.key);
          package = inherited && inherited->package.ptr ? inherited->package : e.key;
        }
        if (package == "kestrix")
          found = &e;
      }
      if (found || answer == RuntimeName::NeedsRoot)
        break;
    }
    if (found && found->key != "kestrix" && crate_name_of(found->key, out, cap, len))
      answer = RuntimeName::Renamed;
  }
  heap_free(member);
  heap_free(workspace);
  return answer;
}

} // namespace kx
