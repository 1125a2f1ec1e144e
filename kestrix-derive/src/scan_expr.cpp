#include "scan_expr.h"

#include "syntax/lit.h"
#include "syntax/parse.h"

// A table-driven state machine. Each state is an ordered list of rules; the
// first rule whose test succeeds consumes what the test matched and picks the
// next state. Groups are single token trees to every test, so the scanner
// never recurses and never looks inside one.

namespace kx {

namespace {

enum class Test : uint8_t {
  Word,              // the identifier `arg`, never a raw one
  Symbol,            // the punctuation `arg`, joined except after its last character
  AnyToken,          // any one token tree
  BinaryOperator,    // one of kBinaryOperators
  BraceGroup,        // `{ ... }`
  NestedBraceGroup,  // `{ ... }` while a head waits for its block
  AnyGroup,          // a group with any delimiters, invisible ones included
  Identifier,        // an identifier that is not `_` nor a keyword
  LifetimeToken,     // `'name`
  LiteralToken,      // a literal, `true`, `false`, or a negative number
  PathExpr,          // a path in expression position (parser)
  OptionalTurbofish, // `::<...>` if present (parser)
  TypeNoPlus,        // a type without a top-level `+` (parser)
  ExprStart,         // an expression can begin here; consumes nothing
  Always,            // consumes nothing
  EndOfArgument,     // the end, or a `,` (left in the stream)
};

enum class Action : uint8_t { Goto, OpenHead, CloseHead, Stop };

enum State : uint8_t {
  Init,
  Postfix,
  PathState,
  Dot,
  Method,
  Cast,
  Range,
  IfThen,
  IfElse,
  Block,
  Async,
  Const,
  BreakLabel,
  BreakValue,
  Continue,
  Return,
  Reference,
  Raw,
  AttributeState,
  Label,
  For,
  Closure,
  ClosureArgs,
  ClosureRet,
  ClosureRetType,
  Pattern,
  kStateCount,
};

struct Rule {
  Test test;
  Str arg;
  Action action;
  State next;
};

constexpr Rule go(Test t, State s) { return Rule{t, Str(), Action::Goto, s}; }
constexpr Rule word(Str w, State s) { return Rule{Test::Word, w, Action::Goto, s}; }
constexpr Rule sym(Str p, State s) { return Rule{Test::Symbol, p, Action::Goto, s}; }
constexpr Rule act(Test t, Str arg, Action a) { return Rule{t, arg, a, Init}; }

// An operand or a prefix may begin here.
constexpr Rule kInit[] = {
    go(Test::AnyGroup, Postfix),
    word("async", Async),
    word("break", BreakLabel),
    word("const", Const),
    word("continue", Continue),
    word("for", For),
    act(Test::Word, "if", Action::OpenHead),
    word("let", Pattern),
    word("loop", Block),
    act(Test::Word, "match", Action::OpenHead),
    word("move", Closure),
    word("return", Return),
    word("static", Closure),
    word("unsafe", Block),
    act(Test::Word, "while", Action::OpenHead),
    word("yield", Return),
    word("_", Postfix),
    sym("!", Init),
    sym("#", AttributeState),
    sym("&", Reference),
    sym("*", Init),
    sym("-", Init),
    sym("..=", Init),
    sym("..", Range),
    sym("|", ClosureArgs),
    go(Test::LifetimeToken, Label),
    go(Test::LiteralToken, Postfix),
    go(Test::PathExpr, PathState),
};

// After a complete operand.
constexpr Rule kPostfix[] = {
    word("as", Cast),
    sym("..=", Init),
    sym("..", Range),
    sym(".", Dot),
    sym("?", Postfix),
    go(Test::BinaryOperator, Init),
    sym("=", Init),
    go(Test::NestedBraceGroup, IfThen),
    go(Test::AnyGroup, Postfix),
    act(Test::EndOfArgument, Str(), Action::Stop),
};

// After a path: a macro call's `!`, `!=`, or a head's block.
constexpr Rule kPath[] = {
    sym("!=", Init),
    sym("!", Init),
    go(Test::NestedBraceGroup, IfThen),
    go(Test::Always, Postfix),
};

constexpr Rule kDot[] = {
    word("await", Postfix),
    go(Test::Identifier, Method),
    go(Test::LiteralToken, Postfix),
};

constexpr Rule kMethod[] = {go(Test::OptionalTurbofish, Postfix)};

constexpr Rule kCast[] = {go(Test::TypeNoPlus, Postfix)};

constexpr Rule kRange[] = {
    sym("..=", Init),
    sym("..", Range),
    sym(".", Dot),
    go(Test::NestedBraceGroup, IfThen),
    act(Test::EndOfArgument, Str(), Action::Stop),
    go(Test::Always, Init),
};

// After the block of an `if`, `match`, `while` or `for` head.
constexpr Rule kIfThen[] = {
    word("else", IfElse),
    act(Test::Always, Str(), Action::CloseHead),
};

// `else if` continues the chain without a new head, so one CloseHead ends it.
constexpr Rule kIfElse[] = {
    word("if", Init),
    act(Test::BraceGroup, Str(), Action::CloseHead),
};

constexpr Rule kBlock[] = {go(Test::BraceGroup, Postfix)};

constexpr Rule kAsync[] = {
    word("move", Async),
    sym("|", ClosureArgs),
    go(Test::BraceGroup, Postfix),
};

constexpr Rule kConst[] = {
    sym("|", ClosureArgs),
    go(Test::BraceGroup, Postfix),
};

constexpr Rule kBreakLabel[] = {
    go(Test::LifetimeToken, BreakValue),
    go(Test::Always, BreakValue),
};

constexpr Rule kBreakValue[] = {
    go(Test::NestedBraceGroup, IfThen),
    go(Test::ExprStart, Init),
    go(Test::Always, Postfix),
};

constexpr Rule kContinue[] = {
    go(Test::LifetimeToken, Postfix),
    go(Test::Always, Postfix),
};

constexpr Rule kReturn[] = {
    go(Test::ExprStart, Init),
    go(Test::Always, Postfix),
};

constexpr Rule kReference[] = {
    word("mut", Init),
    word("raw", Raw),
    go(Test::Always, Init),
};

constexpr Rule kRaw[] = {
    word("const", Init),
    word("mut", Init),
    go(Test::Always, Postfix),
};

constexpr Rule kAttribute[] = {go(Test::AnyGroup, Init)};

constexpr Rule kLabel[] = {sym(":", Init)};

constexpr Rule kFor[] = {
    sym("<", Closure),
    go(Test::Always, Pattern),
};

// After `move`, `static` or `for<`, up to the closure's parameter list.
constexpr Rule kClosure[] = {
    word("async", Closure), word("move", Closure), sym(",", Closure),
    sym(">", Closure),      sym("|", ClosureArgs), go(Test::LifetimeToken, Closure),
};

// Commas here separate parameters, not arguments.
constexpr Rule kClosureArgs[] = {
    sym("|", ClosureRet),
    go(Test::AnyToken, ClosureArgs),
};

constexpr Rule kClosureRet[] = {
    sym("->", ClosureRetType),
    go(Test::Always, Init),
};

constexpr Rule kClosureRetType[] = {go(Test::TypeNoPlus, Block)};

// The pattern of `let` (up to `=`) or `for` (up to `in`, which opens a head).
constexpr Rule kPattern[] = {
    go(Test::AnyGroup, Pattern),
    word("box", Pattern),
    act(Test::Word, "in", Action::OpenHead),
    word("mut", Pattern),
    word("ref", Pattern),
    word("_", Pattern),
    sym("!", Pattern),
    sym("&", Pattern),
    sym("..=", Pattern),
    sym("..", Pattern),
    sym("=", Init),
    sym("@", Pattern),
    sym("|", Pattern),
    go(Test::LiteralToken, Pattern),
    go(Test::PathExpr, Pattern),
};

struct Table {
  const Rule *rules;
  uint32_t count;
};

template <uint32_t N> constexpr Table table(const Rule (&rules)[N]) { return Table{rules, N}; }

// Indexed by State.
constexpr Table kTables[] = {
    table(kInit),
    table(kPostfix),
    table(kPath),
    table(kDot),
    table(kMethod),
    table(kCast),
    table(kRange),
    table(kIfThen),
    table(kIfElse),
    table(kBlock),
    table(kAsync),
    table(kConst),
    table(kBreakLabel),
    table(kBreakValue),
    table(kContinue),
    table(kReturn),
    table(kReference),
    table(kRaw),
    table(kAttribute),
    table(kLabel),
    table(kFor),
    table(kClosure),
    table(kClosureArgs),
    table(kClosureRet),
    table(kClosureRetType),
    table(kPattern),
};
static_assert(sizeof(kTables) / sizeof(kTables[0]) == kStateCount, "one table per state");

// Longest first where one operator is the start of another.
constexpr Str kBinaryOperators[] = {
    "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<<=", ">>=", "&&", "||", "<<", ">>",
    "==", "<=", "!=", ">=", "+",  "-",  "*",  "/",  "%",   "^",   "&",  "|",  "<",  ">",
};

} // namespace

namespace {

// The token trees from the cursor's position, read without moving it.
struct Ahead {
  const Token *first; // null at the end
  const Token *end;

  explicit Ahead(Cursor &c) : first(c.peek()), end(c.end) {}

  // The tree after `t`, skipping the closers of invisible groups that a
  // parser call left the cursor inside; null at the end.
  const Token *next(const Token *t) const {
    const Token *p = t + (t->kind == Kind::Open ? t->jump + 1 : 1);
    while (p < end && p->kind == Kind::Close)
      ++p;
    return p < end ? p : nullptr;
  }
  // The n-th tree (0 is the first), or null.
  const Token *at(uint32_t n) const {
    const Token *t = first;
    while (t && n--)
      t = next(t);
    return t;
  }
};

} // namespace

// How many tokens the punctuation `ops` takes, or 0 when it is not there.
// All characters but the last must be joined to the next.
static uint32_t symbol_at(const Ahead &a, Str ops) {
  const Token *t = a.first;
  for (uint32_t i = 0; i < ops.len; ++i, t = a.next(t)) {
    if (!t || !t->is_punct(ops[i]) || (i + 1 < ops.len && !t->joint))
      return 0;
  }
  return ops.len;
}

static void skip_trees(Cursor &c, uint32_t n) {
  while (n--)
    c.next_tree();
}

static bool is_number(const Token *t) {
  uint64_t value;
  Str suffix;
  return t && (int_literal_value(*t, &value, &suffix) || is_float_literal(*t));
}

// Tokens taken by a literal operand, or 0.
static uint32_t literal_at(const Ahead &a) {
  const Token *t = a.first;
  if (!t)
    return 0;
  if (t->kind == Kind::Literal || t->is_ident("true") || t->is_ident("false"))
    return 1;
  if (t->is_punct('-') && is_number(a.next(t)))
    return 2;
  return 0;
}

static bool lifetime_at(const Ahead &a) {
  const Token *q = a.first;
  const Token *id = q ? a.next(q) : nullptr;
  return q && q->is_punct('\'') && q->joint && id && id->kind == Kind::Ident;
}

// `p`, but not as the start of any of `longer`.
static bool symbol_not_starting(const Ahead &a, Str p, const Str *longer, uint32_t n) {
  if (!symbol_at(a, p))
    return false;
  for (uint32_t i = 0; i < n; ++i)
    if (symbol_at(a, longer[i]))
      return false;
  return true;
}

static bool expr_start(const Ahead &a) {
  const Token *t = a.first;
  if (!t)
    return false;
  if (t->kind == Kind::Ident)
    return !(t->text == Str("as"));
  if (t->kind == Kind::Open)
    return t->delim != Delim::None;
  if (literal_at(a) || lifetime_at(a))
    return true;
  static constexpr Str kBangLonger[] = {"!="};
  static constexpr Str kMinusLonger[] = {"-=", "->"};
  static constexpr Str kStarLonger[] = {"*="};
  static constexpr Str kPipeLonger[] = {"|="};
  static constexpr Str kAmpLonger[] = {"&="};
  static constexpr Str kLessLonger[] = {"<=", "<<="};
  return symbol_not_starting(a, "!", kBangLonger, 1) ||
         symbol_not_starting(a, "-", kMinusLonger, 2) ||
         symbol_not_starting(a, "*", kStarLonger, 1) ||
         symbol_not_starting(a, "|", kPipeLonger, 1) ||
         symbol_not_starting(a, "&", kAmpLonger, 1) ||
         symbol_not_starting(a, "<", kLessLonger, 2) || symbol_at(a, "..") || symbol_at(a, "::") ||
         t->is_punct('#');
}

static Status unsupported(Cursor &c) {
  if (c.at_end())
    return error_at(c.end_span, "unexpected end of input, unsupported expression");
  return error_at(c.span(), "unsupported expression");
}

// Runs one rule's test against the trees ahead of `c`. Sets `*matched` and
// consumes on success; a failing parser call is returned as the scan's
// error.
static Status run_test(const Rule &rule, const Ahead &a, Cursor &c, size_t depth, bool *matched) {
  *matched = false;
  const Token *t = a.first;
  uint32_t taken = 0;
  switch (rule.test) {
  case Test::Word:
    taken = t && t->is_ident(rule.arg) ? 1 : 0;
    break;
  case Test::Symbol:
    taken = symbol_at(a, rule.arg);
    break;
  case Test::AnyToken:
    taken = t ? 1 : 0;
    break;
  case Test::BinaryOperator:
    for (Str op : kBinaryOperators)
      if ((taken = symbol_at(a, op)) != 0)
        break;
    break;
  case Test::NestedBraceGroup:
  case Test::BraceGroup:
    taken = t && t->is_open(Delim::Brace) && (rule.test == Test::BraceGroup || depth > 0) ? 1 : 0;
    break;
  case Test::AnyGroup:
    taken = t && t->kind == Kind::Open ? 1 : 0;
    break;
  case Test::Identifier:
    taken = t && t->kind == Kind::Ident && !is_reserved_word(t->text) ? 1 : 0;
    break;
  case Test::LifetimeToken:
    taken = lifetime_at(a) ? 2 : 0;
    break;
  case Test::LiteralToken:
    taken = literal_at(a);
    break;
  case Test::PathExpr: {
    const Token *before = c.pos;
    KX_TRY(parse_expr_path(c));
    // A path is never empty; guard the loops of PATTERN against a parser
    // that accepted nothing.
    if (c.pos == before)
      return unsupported(c);
    *matched = true;
    return kOk;
  }
  case Test::OptionalTurbofish:
    KX_TRY(parse_optional_turbofish(c));
    *matched = true;
    return kOk;
  case Test::TypeNoPlus: {
    const Type *ty;
    KX_TRY(parse_type_no_plus(c, &ty));
    *matched = true;
    return kOk;
  }
  case Test::ExprStart:
    *matched = expr_start(a);
    return kOk;
  case Test::Always:
    *matched = true;
    return kOk;
  case Test::EndOfArgument:
    *matched = !t || t->is_punct(',');
    return kOk;
  }
  if (taken) {
    skip_trees(c, taken);
    *matched = true;
  }
  return kOk;
}

Status scan_expr(Cursor &stream) {
  State state = Init;
  size_t depth = 0;
  for (;;) {
    const Table &table = kTables[state];
    const Rule *rule = nullptr;
    const Ahead ahead(stream);
    for (uint32_t i = 0; i < table.count && !rule; ++i) {
      bool matched;
      KX_TRY(run_test(table.rules[i], ahead, stream, depth, &matched));
      if (matched)
        rule = &table.rules[i];
    }
    if (!rule)
      return unsupported(stream);
    switch (rule->action) {
    case Action::Goto:
      state = rule->next;
      break;
    case Action::OpenHead:
      ++depth;
      state = Init;
      break;
    case Action::CloseHead:
      if (depth == 0)
        KX_UNREACHABLE();
      --depth;
      state = Postfix;
      break;
    case Action::Stop:
      if (depth > 0)
        return unsupported(stream);
      return kOk;
    }
  }
}

} // namespace kx
