#include "tool.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "expand.h"
#include "items.h"
#include "render.h"
#include "syntax/lex.h"
#include "syntax/parse.h"

namespace kx::tool {
namespace {

// ---- Heap storage that outlives a guarded call's arena ---------------------------

struct Text {
  char *data = nullptr;
  size_t size = 0;
  size_t cap = 0;

  void append(const char *p, size_t n) {
    if (size + n > cap) {
      size_t want = cap < 4096 ? 4096 : cap * 2;
      while (want < size + n)
        want *= 2;
      char *grown = static_cast<char *>(realloc(data, want));
      if (!grown) {
        fputs("error: out of memory\n", stderr);
        exit(2);
      }
      data = grown;
      cap = want;
    }
    if (n)
      memcpy(data + size, p, n);
    size += n;
  }
  void append(Str s) { append(s.ptr, s.len); }
  void release() {
    free(data);
    *this = Text();
  }
};

// A piece of one file's output: generated code (which rustfmt may lay out)
// or text shown as it is (headers, diagnostics).
struct Segment {
  bool code;
  size_t begin, end; // in the file's Text
};

struct Segments {
  Segment *data = nullptr;
  size_t size = 0;
  size_t cap = 0;

  void push(Segment s) {
    if (size == cap) {
      cap = cap ? cap * 2 : 64;
      Segment *grown = static_cast<Segment *>(realloc(data, cap * sizeof(Segment)));
      if (!grown) {
        fputs("error: out of memory\n", stderr);
        exit(2);
      }
      data = grown;
    }
    data[size++] = s;
  }
  void release() {
    free(data);
    *this = Segments();
  }
};

enum class Mode { Expand, Check, ParseOnly };

struct Options {
  Mode mode = Mode::Expand;
  bool rustfmt = true;
  int files = 0;
};

// Exit statuses, worst last.
constexpr int kAccepted = 0;
constexpr int kRejected = 1;
constexpr int kBadInput = 2;

struct FileRun {
  const Options *options;
  const char *path;
  Str source;
  Text text;
  Segments segments;
  int status = kAccepted;

  void add(bool code, Str s) {
    size_t begin = text.size;
    text.append(s);
    segments.push(Segment{code, begin, text.size});
  }
};

// ---- One item --------------------------------------------------------------------

struct ItemRun {
  FileRun *file;
  const SourceMap *map;
  const Item *item;
};

// Where the call site points: the derive's `Error`, else the item's keyword.
static Span call_site_of(const Item &item) {
  return item.derive_error ? item.derive_error->span : item.keyword->span;
}

static void add_diagnostic(ItemRun &run, Str message, Span start, Span end) {
  const SourceMap &map = *run.map;
  const SourceMap::Location *from = map.find(start);
  if (!from)
    from = map.find(call_site_of(*run.item));
  const SourceMap::Location *to = map.find(end);
  uint32_t until = to && to->end > from->begin ? to->end : from->end;
  Buf out;
  render_diagnostic(out, Str(run.file->path), map.source(), message,
                    Position{from->begin, from->line, from->column}, until);
  out << '\n';
  run.file->add(false, out.str());
  run.file->status = kRejected;
}

static void header(ItemRun &run) {
  const Item &item = *run.item;
  Buf out;
  out << "// ---- " << item.name->text << " (line ";
  out.num(run.map->find(item.name->span)->line) << ") ----\n";
  run.file->add(false, out.str());
}

static void expand_item(void *context) {
  ItemRun &run = *static_cast<ItemRun *>(context);
  Mode mode = run.file->options->mode;
  if (mode == Mode::Expand)
    header(run);
  DeriveInput input;
  if (Status s = parse_derive_input(run.item->tokens, &input)) {
    add_diagnostic(run, s->message, s->start, s->end);
    return;
  }
  if (mode == Mode::ParseOnly)
    return;
  TokenBuf out;
  if (Status s = try_expand(input, out)) {
    add_diagnostic(run, s->message, s->start, s->end);
    return;
  }
  if (mode == Mode::Expand) {
    Buf code;
    layout(code, out.view());
    run.file->add(true, code.str());
  }
}

// ---- One file --------------------------------------------------------------------

static Position position_of(Str source, uint32_t offset) {
  Position p{offset, 1, 1};
  for (uint32_t i = 0; i < offset && i < source.len; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

static void set_bad_input(FileRun &run, Position at, Str message) {
  Buf b;
  b << "error: " << Str(run.path) << ':';
  b.num(at.line) << ':';
  b.num(at.column) << ": " << message << '\n';
  run.text.append(b.str());
  run.status = kBadInput;
}

static void expand_file(void *context) {
  FileRun &run = *static_cast<FileRun *>(context);
  TokenBuf tokens;
  SourceMap map(run.source);
  if (Status s = lex(run.source, tokens, &map)) {
    const SourceMap::Location *at = map.find(s->start);
    set_bad_input(run, at ? Position{at->begin, at->line, at->column} : Position{0, 1, 1},
                  s->message);
    return;
  }
  Vec<Item> items;
  find_items(tokens.view(), items);
  for (const Item &item : items) {
    if (run.options->mode != Mode::ParseOnly && !item.derive_error)
      continue;
    ItemRun item_run{&run, &map, &item};
    if (const char *message = run_guarded(expand_item, &item_run)) {
      Buf b;
      b << "internal error: " << Str(message);
      add_diagnostic(item_run, b.str(), item.keyword->span, item.keyword->span);
    }
  }
}

// The offset of the first byte that is not part of well-formed UTF-8, or -1.
static int64_t invalid_utf8(const unsigned char *s, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t min;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, min = 0x10000, cp = c & 0x07;
    } else {
      return static_cast<int64_t>(i);
    }
    if (i + len > n)
      return static_cast<int64_t>(i);
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80)
        return static_cast<int64_t>(i);
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return static_cast<int64_t>(i);
    i += len;
  }
  return -1;
}

constexpr const char kStdin[] = "<stdin>";

// Reads `path` (standard input for `-`) whole into malloc'd memory; on
// failure prints why.
static char *read_file(const char *path, size_t *size) {
  bool is_stdin = path == kStdin;
  FILE *f = is_stdin ? stdin : fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "error: %s: cannot read: %s\n", path, strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    fprintf(stderr, "error: %s: is a directory\n", path);
    fclose(f);
    return nullptr;
  }
  Text text;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    text.append(chunk, n);
  bool failed = ferror(f);
  int err = errno;
  if (!is_stdin)
    fclose(f);
  if (failed) {
    fprintf(stderr, "error: %s: cannot read: %s\n", path, strerror(err));
    text.release();
    return nullptr;
  }
  *size = text.size;
  if (!text.data) // empty: still something to free
    text.data = static_cast<char *>(malloc(1));
  return text.data;
}

// ---- rustfmt ---------------------------------------------------------------------

// Runs `input` through rustfmt; false when it is not installed or fails.
#ifdef _WIN32
static bool run_rustfmt(const Text &, Text *) { return false; }
#else
static bool run_rustfmt(const Text &input, Text *output) {
  const char *dir = getenv("TMPDIR");
  if (!dir || !*dir)
    dir = "/tmp";
  char path[4096];
  if (snprintf(path, sizeof path, "%s/kestrix-expand-XXXXXX", dir) >= static_cast<int>(sizeof path))
    return false;
  int fd = mkstemp(path);
  if (fd < 0)
    return false;
  bool written = write(fd, input.data, input.size) == static_cast<ssize_t>(input.size);
  close(fd);
  bool ok = false;
  if (written && !strchr(path, '\'')) {
    char command[4200];
    snprintf(command, sizeof command, "rustfmt --edition 2021 --quiet < '%s' 2>/dev/null", path);
    if (FILE *p = popen(command, "r")) {
      char chunk[65536];
      size_t n;
      while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
        output->append(chunk, n);
      int status = pclose(p);
      ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  unlink(path);
  return ok;
}
#endif

constexpr const char kMarker[] = "// @kestrix-expand segment@\n";

// Replaces the file's code segments by rustfmt's layout of them, all in one
// run. Leaves everything as it was when rustfmt is missing or fails, or its
// output cannot be split back into the segments.
static void format_code(FileRun &run) {
  Text joined;
  size_t code_segments = 0;
  for (size_t i = 0; i < run.segments.size; ++i) {
    const Segment &s = run.segments.data[i];
    if (!s.code)
      continue;
    joined.append(kMarker, sizeof kMarker - 1);
    joined.append(run.text.data + s.begin, s.end - s.begin);
    ++code_segments;
  }
  Text formatted;
  if (code_segments == 0 || !run_rustfmt(joined, &formatted)) {
    joined.release();
    formatted.release();
    return;
  }
  joined.release();
  // Split at the markers, each on a line of its own.
  Str all(formatted.data, static_cast<uint32_t>(formatted.size));
  Str marker(kMarker, sizeof kMarker - 1);
  size_t *starts = static_cast<size_t *>(malloc((code_segments + 1) * sizeof(size_t)));
  size_t found = 0;
  for (uint32_t at = 0; at < all.len;) {
    Str rest = all.sub(at);
    if (rest.starts_with(marker)) {
      if (found < code_segments)
        starts[found] = at + marker.len;
      ++found;
      at += marker.len;
      continue;
    }
    int32_t nl = rest.find('\n');
    if (nl < 0)
      break;
    at += static_cast<uint32_t>(nl) + 1;
  }
  if (found == code_segments) {
    Text text = run.text;
    run.text = Text();
    size_t k = 0;
    for (size_t i = 0; i < run.segments.size; ++i) {
      Segment &s = run.segments.data[i];
      size_t begin = run.text.size;
      if (s.code) {
        size_t from = starts[k];
        size_t to = k + 1 < code_segments ? starts[k + 1] - marker.len : formatted.size;
        ++k;
        run.text.append(formatted.data + from, to - from);
      } else {
        run.text.append(text.data + s.begin, s.end - s.begin);
      }
      s.begin = begin;
      s.end = run.text.size;
    }
    text.release();
  }
  free(starts);
  formatted.release();
}

static int process(const char *path, const Options &options) {
  size_t size = 0;
  char *bytes = read_file(path, &size);
  if (!bytes)
    return kBadInput;
  FileRun run;
  run.options = &options;
  run.path = path;
  int status;
  if (size > UINT32_MAX / 2) {
    fprintf(stderr, "error: %s: file too large\n", path);
    status = kBadInput;
  } else if (int64_t bad = invalid_utf8(reinterpret_cast<unsigned char *>(bytes), size); bad >= 0) {
    Position at = position_of(Str(bytes, static_cast<uint32_t>(size)), static_cast<uint32_t>(bad));
    fprintf(stderr, "error: %s:%u:%u: stream did not contain valid UTF-8\n", path, at.line,
            at.column);
    status = kBadInput;
  } else {
    Str source(bytes, static_cast<uint32_t>(size));
    // A byte order mark is not part of the text.
    if (source.starts_with(Str("\xEF\xBB\xBF")))
      source = source.sub(3);
    // A `#!` first line that does not open an inner attribute is a shebang:
    // blank it, keeping every position.
    if (source.starts_with(Str("#!"))) {
      uint32_t i = 2;
      while (i < source.len && (source[i] == ' ' || source[i] == '\t'))
        ++i;
      if (i >= source.len || source[i] != '[')
        for (uint32_t k = 0; k < source.len && source[k] != '\n'; ++k)
          const_cast<char *>(source.ptr)[k] = ' ';
    }
    run.source = source;
    if (const char *message = run_guarded(expand_file, &run)) {
      fprintf(stderr, "error: %s: internal error: %s\n", path, message);
      run.status = kBadInput;
    }
    status = run.status;
    if (status == kBadInput) {
      fwrite(run.text.data, 1, run.text.size, stderr);
    } else {
      if (options.mode == Mode::Expand && options.rustfmt)
        format_code(run);
      if (options.mode == Mode::Expand && options.files > 1 && run.segments.size)
        printf("// ==== %s ====\n", path);
      for (size_t i = 0; i < run.segments.size; ++i) {
        const Segment &s = run.segments.data[i];
        fwrite(run.text.data + s.begin, 1, s.end - s.begin, stdout);
        if (s.code)
          fputc('\n', stdout);
      }
    }
  }
  run.text.release();
  run.segments.release();
  free(bytes);
  fflush(stdout);
  return status;
}

constexpr const char kUsage[] =
    "usage: kestrix-expand [--check | --parse-only] [--no-rustfmt] FILE...\n"
    "       (a FILE of - is standard input)\n";

constexpr const char kHelp[] =
    "Shows what #[derive(Error)] generates for every item of the Rust source\n"
    "files that derives it, or the diagnostic it reports, without compiling.\n"
    "\n"
    "  --check       print only the diagnostics of rejected items\n"
    "  --parse-only  parse every struct, enum and union, whatever it derives,\n"
    "                and report those that do not parse\n"
    "  --no-rustfmt  lay generated code out without rustfmt\n"
    "\n"
    "Exit status: 0 when every item is accepted, 1 when some item is rejected,\n"
    "2 when a file cannot be read or lexed, or on a usage error.\n";

} // namespace
} // namespace kx::tool

int kestrix_expand_main(int argc, const char *const *argv) {
  using namespace kx::tool;
  Options options;
  const char **list = static_cast<const char **>(malloc(sizeof(char *) * (argc + 1)));
  int count = 0;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (options_done || arg[0] != '-') {
      list[count++] = arg;
    } else if (arg[1] == 0) {
      list[count++] = kStdin;
    } else if (!strcmp(arg, "--")) {
      options_done = true;
    } else if (!strcmp(arg, "--check")) {
      options.mode = Mode::Check;
    } else if (!strcmp(arg, "--parse-only")) {
      options.mode = Mode::ParseOnly;
    } else if (!strcmp(arg, "--no-rustfmt")) {
      options.rustfmt = false;
    } else if (!strcmp(arg, "-h") || !strcmp(arg, "--help")) {
      fputs(kUsage, stdout);
      fputs(kHelp, stdout);
      free(list);
      return kAccepted;
    } else {
      fprintf(stderr, "error: unknown option `%s`\n%s", arg, kUsage);
      free(list);
      return kBadInput;
    }
  }
  if (count == 0) {
    fprintf(stderr, "error: no input files\n%s", kUsage);
    free(list);
    return kBadInput;
  }
  options.files = count;
  int worst = kAccepted;
  for (int i = 0; i < count; ++i) {
    int status = process(list[i], options);
    if (status > worst)
      worst = status;
  }
  free(list);
  fflush(stdout);
  return worst;
}
