#include "tool.h"

#include "expand.h"
#include "items.h"
#include "manifest.h"
#include "render.h"
#include "syntax/lex.h"
#include "syntax/parse.h"

namespace kx::tool {
namespace {

// Exit statuses, worst last.
constexpr int32_t kAccepted = 0;
constexpr int32_t kRejected = 1;
constexpr int32_t kBadInput = 2;

struct FileRun {
  Str path;
  Str source;       // without a byte order mark
  uint32_t skipped; // bytes of the byte order mark, for offsets in the input
  int32_t mode;
  bool color;
  KxEmit emit;
  void *sink;
  KxCounts *counts;
  int32_t status = kAccepted;
  const SourceMap *map = nullptr;
};

struct ItemRun {
  FileRun *file;
  const Item *item;
};

// ---- Pieces ----------------------------------------------------------------------

static void emit_text(FileRun &run, int32_t kind, Str text) {
  KxPiece piece{};
  piece.kind = kind;
  piece.text = text.ptr;
  piece.text_len = text.len;
  run.emit(run.sink, &piece);
}

// Where `offset` is, walking forward from `from` (before it): only the
// bytes between are read, so each diagnostic costs the length of its range.
static Position advance(Str source, Position from, uint32_t offset) {
  Position p = from;
  for (uint32_t i = from.offset; i < offset && i < source.len; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  p.offset = offset;
  return p;
}

static void emit_at(FileRun &run, int32_t kind, Str text, Str message, Position begin,
                    uint32_t end) {
  Position stop = advance(run.source, begin, end);
  KxPiece piece{kind,
                text.ptr,
                text.len,
                message.ptr,
                message.len,
                begin.offset + run.skipped,
                end + run.skipped,
                begin.line,
                begin.column,
                stop.line,
                stop.column};
  run.emit(run.sink, &piece);
}

// ---- One item --------------------------------------------------------------------

// Where the call site points: the derive's `Error`, else the item's keyword.
static Span call_site_of(const Item &item) {
  return item.derive_error ? item.derive_error->span : item.keyword->span;
}

// The source range of an error from `start` to `end`: where `start` begins
// (the call site when it has no place) to where `end` ends, or to the end of
// `start` when `end` lies before it.
static Position locate(const ItemRun &run, Span start, Span end, uint32_t *until) {
  const SourceMap &map = *run.file->map;
  const SourceMap::Location *from = map.find(start);
  if (!from)
    from = map.find(call_site_of(*run.item));
  const SourceMap::Location *to = map.find(end);
  *until = to && to->end > from->begin ? to->end : from->end;
  return Position{from->begin, from->line, from->column};
}

static void add_diagnostic(ItemRun &run, Str message, Span start, Span end) {
  FileRun &file = *run.file;
  uint32_t until;
  Position at = locate(run, start, end, &until);
  Buf text;
  render_diagnostic(text, file.path, file.source, message, at, until, file.color);
  text << '\n';
  emit_at(file, KX_DIAGNOSTIC, text.str(), message, at, until);
  ++file.counts->rejected;
  file.status = kRejected;
}

// Macro input that does not parse is none of our business; the expanding
// mode says so in one line.
static void add_unread(ItemRun &run, const Error &error) {
  FileRun &file = *run.file;
  ++file.counts->unread;
  if (file.mode != KX_EXPAND)
    return;
  uint32_t until;
  Position at = locate(run, error.start, error.end, &until);
  Buf message;
  message << "not read: macro input that does not parse as Rust (" << error.message << ')';
  Buf text;
  text << file.path << ':';
  text.num(at.line) << ':';
  text.num(at.column) << ": " << message.str();
  Buf note;
  render_note(note, text.str(), file.color);
  emit_at(file, KX_NOTE, note.str(), message.str(), at, until);
}

// Whether items are expanded as for nightly compilers, with `provide`.
static bool provide_methods = true;

// An item with a backtrace is told in the form it is shown: compilers
// without `Error::provide` get no provide method.
static void header(ItemRun &run, bool has_backtrace) {
  const Item &item = *run.item;
  Buf out;
  out << "// ---- " << item.name->text << " (line ";
  out.num(run.file->map->find(item.name->span)->line);
  if (has_backtrace)
    out << (provide_methods ? Str("; nightly: with provide")
                            : Str("; stable and beta: no provide"));
  out << ") ----\n";
  emit_text(*run.file, KX_HEADER, out.str());
}

static void expand_item(void *context) {
  ItemRun &run = *static_cast<ItemRun *>(context);
  FileRun &file = *run.file;
  DeriveInput input;
  if (Status s = parse_derive_input(run.item->tokens, &input)) {
    if (file.mode == KX_EXPAND)
      header(run, false);
    if (run.item->in_macro_call)
      add_unread(run, *s);
    else
      add_diagnostic(run, s->message, s->start, s->end);
    return;
  }
  if (file.mode == KX_PARSE_ONLY) {
    ++file.counts->parsed;
    return;
  }
  TokenBuf out;
  bool has_backtrace = false;
  Status s =
      try_expand(input, out, Runtime{package_runtime_name(), provide_methods}, &has_backtrace);
  if (file.mode == KX_EXPAND)
    header(run, has_backtrace);
  if (s) {
    add_diagnostic(run, s->message, s->start, s->end);
    return;
  }
  ++file.counts->parsed;
  if (file.mode == KX_EXPAND) {
    Buf code;
    layout(code, out.view());
    emit_text(file, KX_CODE, code.str());
  }
}

// ---- One file --------------------------------------------------------------------

// `internal error: ...`, whether or not the message says so already.
static void internal_error_message(Buf &out, const char *message) {
  Str m(message);
  if (!m.starts_with(Str("internal error")))
    out << "internal error: ";
  out << m;
}

static void expand_file(void *context) {
  FileRun &run = *static_cast<FileRun *>(context);
  // A `#!` first line that does not open an inner attribute is a shebang:
  // blank it in a copy, keeping every position.
  if (run.source.starts_with(Str("#!"))) {
    uint32_t i = 2;
    while (i < run.source.len && (run.source[i] == ' ' || run.source[i] == '\t'))
      ++i;
    if (i >= run.source.len || run.source[i] != '[') {
      Str copy = arena_str(run.source);
      char *bytes = const_cast<char *>(copy.ptr);
      for (uint32_t k = 0; k < copy.len && bytes[k] != '\n'; ++k)
        bytes[k] = ' ';
      run.source = copy;
    }
  }
  TokenBuf tokens;
  SourceMap map(run.source);
  run.map = &map;
  if (Status s = lex(run.source, tokens, &map)) {
    const SourceMap::Location *at = map.find(s->start);
    Position p = at ? Position{at->begin, at->line, at->column} : Position{0, 1, 1};
    emit_at(run, KX_BAD_INPUT, s->message, s->message, p, p.offset);
    run.status = kBadInput;
    return;
  }
  Vec<Item> items;
  find_items(tokens.view(), items);
  for (const Item &item : items) {
    if (run.mode != KX_PARSE_ONLY && !item.derive_error)
      continue;
    ItemRun item_run{&run, &item};
    if (const char *message = run_guarded(expand_item, &item_run)) {
      Buf b;
      internal_error_message(b, message);
      add_diagnostic(item_run, b.str(), item.keyword->span, item.keyword->span);
    }
  }
}

// What an internal error outside any item reports: run inside a guarded call
// of its own, since building text needs an arena.
struct FileFailure {
  FileRun *run;
  const char *message;
};

static void report_file_failure(void *context) {
  FileFailure &failure = *static_cast<FileFailure *>(context);
  Buf b;
  internal_error_message(b, failure.message);
  KxPiece piece{};
  piece.kind = KX_BAD_INPUT;
  piece.text = piece.message = b.str().ptr;
  piece.text_len = piece.message_len = b.str().len;
  failure.run->emit(failure.run->sink, &piece);
}

} // namespace
} // namespace kx::tool

void kestrix_expand_set_provide(int32_t with_provide) {
  kx::tool::provide_methods = with_provide != 0;
}

int32_t kestrix_expand_source(const char *path, size_t path_len, const char *source,
                              size_t source_len, int32_t mode, int32_t color, KxEmit emit,
                              void *sink, KxCounts *counts) {
  using namespace kx;
  using namespace kx::tool;
  FileRun run;
  run.path = Str(path, static_cast<uint32_t>(path_len));
  run.source = Str(source, static_cast<uint32_t>(source_len));
  run.skipped = 0;
  // A byte order mark is not part of the text.
  if (run.source.starts_with(Str("\xEF\xBB\xBF"))) {
    run.source = run.source.sub(3);
    run.skipped = 3;
  }
  run.mode = mode;
  run.color = color != 0;
  run.emit = emit;
  run.sink = sink;
  run.counts = counts;
  if (const char *message = run_guarded(expand_file, &run)) {
    FileFailure failure{&run, message};
    if (run_guarded(report_file_failure, &failure)) {
      KxPiece piece{};
      piece.kind = KX_BAD_INPUT;
      piece.text = piece.message = message;
      piece.text_len = piece.message_len = Str(message).len;
      emit(sink, &piece);
    }
    return kBadInput;
  }
  return run.status;
}
