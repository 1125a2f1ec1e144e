// The derive-input parser: what it accepts and the nodes it builds, the
// generics split for impls, and one error at the right tokens for malformed
// input.
#include "syntax/parse.h"

#include "support.h"

namespace kx::test {
namespace {

// A copy of `in` in which the leaf at index `drop` is left out or, with
// `twice`, written twice. Spans are kept.
TokenBuf mutated(Tokens in, uint32_t drop, bool twice) {
  TokenBuf out;
  for (uint32_t i = 0; i < in.len; ++i)
    for (int n = i == drop ? (twice ? 2 : 0) : 1; n > 0; --n)
      out.copy(in[i]);
  return out;
}

// A compact structural rendering of a type: its kind, the facts the model
// reads (lifetime, mutability, elements, path segments and arguments), and
// the source text of the parts kept as text.
std::string describe(const Source &src, const Type &t);

std::string describe_path(const Source &src, const Path &p) {
  std::string s = p.leading_colon ? "::" : "";
  for (uint32_t i = 0; i < p.segments.size(); ++i) {
    const PathSegment &seg = p.segments[i];
    if (i > 0)
      s += "::";
    s += str(seg.ident->text);
    if (seg.args_kind == PathArgs::Angle) {
      s += "<";
      for (uint32_t j = 0; j < seg.args.size(); ++j) {
        const GenericArg &a = seg.args[j];
        if (j > 0)
          s += ",";
        switch (a.kind) {
        case GenericArgKind::Lifetime:
          s += "'" + str(a.name->text);
          break;
        case GenericArgKind::Type:
          s += describe(src, *a.ty);
          break;
        case GenericArgKind::Const:
          s += "const{" + covered(src, a.tokens) + "}";
          break;
        case GenericArgKind::AssocType:
          s += str(a.name->text) + "=" + describe(src, *a.ty);
          break;
        case GenericArgKind::AssocConst:
          s += str(a.name->text) + "=const";
          break;
        case GenericArgKind::Constraint:
          s += str(a.name->text) + ":bound";
          break;
        }
      }
      s += ">";
    } else if (seg.args_kind == PathArgs::Paren) {
      s += "(";
      for (uint32_t j = 0; j < seg.inputs.size(); ++j)
        s += (j ? "," : "") + describe(src, *seg.inputs[j]);
      s += ")";
      if (seg.output)
        s += "->" + describe(src, *seg.output);
    }
  }
  return s;
}

std::string describe(const Source &src, const Type &t) {
  auto list = [&](const Vec<const Type *> &v) {
    std::string s;
    for (uint32_t i = 0; i < v.size(); ++i)
      s += (i ? "," : "") + describe(src, *v[i]);
    return s;
  };
  switch (t.kind) {
  case TypeKind::Path:
    if (t.has_qself)
      return "Path[<" + describe(src, *t.qself) + ">" + describe_path(src, t.path) + "]";
    return "Path[" + describe_path(src, t.path) + "]";
  case TypeKind::Reference:
    return "Ref[" + (t.lifetime ? "'" + str(t.lifetime->text) + " " : "") +
           (t.is_mut ? "mut " : "") + describe(src, *t.elem) + "]";
  case TypeKind::Ptr:
    return std::string("Ptr[") + (t.is_mut ? "mut " : "const ") + describe(src, *t.elem) + "]";
  case TypeKind::Slice:
    return "Slice[" + describe(src, *t.elem) + "]";
  case TypeKind::Array:
    return "Array[" + describe(src, *t.elem) + "]";
  case TypeKind::Tuple:
    return "Tuple[" + list(t.elems) + "]";
  case TypeKind::BareFn:
    return "Fn[" + list(t.elems) + "]";
  case TypeKind::TraitObject:
    return "Dyn[" + covered(src, t.tokens) + "]";
  case TypeKind::ImplTrait:
    return "Impl[" + covered(src, t.tokens) + "]";
  case TypeKind::Never:
    return "Never";
  case TypeKind::Infer:
    return "Infer";
  case TypeKind::Macro:
    return "Macro[" + describe_path(src, t.path) + "]";
  case TypeKind::Paren:
    return "Paren[" + describe(src, *t.elem) + "]";
  case TypeKind::Group:
    return "Group[" + describe(src, *t.elem) + "]";
  }
  return "?";
}

// Every form a field type can take, as the only field of a struct. The
// whole type's tokens must cover exactly the written type.
TEST(ParseType, EveryTypeForm) {
  struct Case {
    const char *ty;
    const char *described;
  } cases[] = {
      {"u8", "Path[u8]"},
      {"::std::io::Error", "Path[::std::io::Error]"},
      {"Vec<T>", "Path[Vec<Path[T]>]"},
      {"Vec::<T>", "Path[Vec<Path[T]>]"},
      {"HashMap<String, Vec<T>>", "Path[HashMap<Path[String],Path[Vec<Path[T]>]>]"},
      {"Cow<'a, str>", "Path[Cow<'a,Path[str]>]"},
      {"Box<dyn Iterator<Item = u8> + 'a>", "Path[Box<Dyn[dyn Iterator<Item = u8> + 'a]>]"},
      {"Tr<Item = Vec<u8>>", "Path[Tr<Item=Path[Vec<Path[u8]>]>]"},
      {"Tr<Item<'a> = u8>", "Path[Tr<Item=Path[u8]>]"},
      {"Tr<N = 3>", "Path[Tr<N=const>]"},
      {"Tr<Item: Copy + 'static>", "Path[Tr<Item:bound>]"},
      {"Foo<3, -1, { N + 1 }, N>", "Path[Foo<const{3},const{-1},const{{ N + 1 }},Path[N]>]"},
      {"<T as Tr>::X", "Path[<Path[T]>Tr::X]"},
      {"<T as a::Tr<u8>>::X::Y", "Path[<Path[T]>a::Tr<Path[u8]>::X::Y]"},
      {"<T>::X", "Path[<Path[T]>X]"},
      {"<Vec<T>>::X", "Path[<Path[Vec<Path[T]>]>X]"},
      {"Fn(A, B) -> C", "Path[Fn(Path[A],Path[B])->Path[C]]"},
      {"Box<dyn Fn(&u8)>", "Path[Box<Dyn[dyn Fn(&u8)]>]"},
      {"&T", "Ref[Path[T]]"},
      {"&'a mut T", "Ref['a mut Path[T]]"},
      {"&&'a str", "Ref[Ref['a Path[str]]]"},
      {"*const T", "Ptr[const Path[T]]"},
      {"*mut [u8]", "Ptr[mut Slice[Path[u8]]]"},
      {"[T]", "Slice[Path[T]]"},
      {"[u8; 4]", "Array[Path[u8]]"},
      {"[u8; N * 2 + f::<u8, u16>()]", "Array[Path[u8]]"},
      {"()", "Tuple[]"},
      {"(T,)", "Tuple[Path[T]]"},
      {"(A, B)", "Tuple[Path[A],Path[B]]"},
      {"(A, B,)", "Tuple[Path[A],Path[B]]"},
      {"(T)", "Paren[Path[T]]"},
      {"(dyn A + Send)", "Paren[Dyn[dyn A + Send]]"},
      {"fn()", "Fn[]"},
      {"fn(u8, String) -> bool", "Fn[Path[u8],Path[String]]"},
      {"for<'a> unsafe extern \"C\" fn(a: &'a u8, _: u16, ...) -> u8",
       "Fn[Ref['a Path[u8]],Path[u16]]"},
      {"extern fn(#[attr] x: u8)", "Fn[Path[u8]]"},
      {"dyn A + B + 'a", "Dyn[dyn A + B + 'a]"},
      {"dyn for<'a> Tr<'a>", "Dyn[dyn for<'a> Tr<'a>]"},
      {"dyn ?Sized + (Tr)", "Dyn[dyn ?Sized + (Tr)]"},
      {"Tr + Send", "Dyn[Tr + Send]"},
      {"Box<Tr + Send>", "Path[Box<Dyn[Tr + Send]>]"},
      {"for<'a> Fn(&'a u8)", "Dyn[for<'a> Fn(&'a u8)]"},
      {"impl Tr", "Impl[impl Tr]"},
      {"impl A + B + use<'a>", "Impl[impl A + B + use<'a>]"},
      {"!", "Never"},
      {"_", "Infer"},
      {"m!(a, b)", "Macro[m]"},
      {"a::m![x]", "Macro[a::m]"},
      {"m! { x }", "Macro[m]"},
      {"r#type", "Path[r#type]"},
      {"Self", "Path[Self]"},
      {"crate::a::B", "Path[crate::a::B]"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      std::string text = std::string("struct S(") + k.ty + ");";
      Source src(text.c_str());
      DeriveInput item;
      if (!parse_item(src, &item, k.ty))
        return;
      ASSERT_EQ(item.fields.fields.size(), 1u) << k.ty;
      const Type &ty = *item.fields.fields[0].ty;
      EXPECT_EQ(describe(src, ty), k.described) << k.ty;
      EXPECT_EQ(covered(src, ty.tokens), k.ty);
    });
  }
}

// Paths keep the range of every segment and argument.
TEST(ParseType, PathNodesCoverTheirTokens) {
  struct Case {
    const char *ty;
    const char *ranges; // path | segments | arguments of each segment
  } cases[] = {
      {"::a::B<'x, T, Item = u8>::C<3>",
       "::a::B<'x, T, Item = u8>::C<3> | a ; B<'x, T, Item = u8> ; C<3> | 'x , T , Item = u8 , 3"},
      {"<T as a::Tr<u8>>::X", "a::Tr<u8>>::X | a ; Tr<u8> ; X | u8"},
      {"Fn(A) -> B", "Fn(A) -> B | Fn(A) -> B |"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      std::string text = std::string("struct S(") + k.ty + ");";
      Source src(text.c_str());
      DeriveInput item;
      ASSERT_EQ(parse_derive_input(src.tokens(), &item), kOk) << k.ty;
      const Path &path = item.fields.fields[0].ty->path;
      std::string segs, args;
      for (const PathSegment &seg : path.segments) {
        segs += (segs.empty() ? "" : " ; ") + covered(src, seg.tokens);
        for (const GenericArg &a : seg.args)
          args += (args.empty() ? "" : " , ") + covered(src, a.tokens);
      }
      std::string ranges = covered(src, path.tokens) + " | " + segs + " |";
      if (!args.empty())
        ranges += " " + args;
      EXPECT_EQ(ranges, k.ranges);
    });
  }
}

// Types and other fragments a macro passes in invisible groups, written
// `$(...)` here.
TEST(ParseType, InvisibleGroups) {
  struct Case {
    const char *item;
    const char *field_type;
  } cases[] = {
      {"struct S($(u8));", "Group[Path[u8]]"},
      {"struct S($($(Vec<u8>)));", "Group[Group[Path[Vec<Path[u8]>]]]"},
      {"struct S(Vec<$(T)>);", "Path[Vec<Group[Path[T]]>]"},
      {"struct S(A<$(N + 1), $(-1), $(x.len()), $(u8)>);",
       "Path[A<const{(N + 1)},const{(-1)},const{(x.len())},Group[Path[u8]]>]"},
      {"struct S<const N: u8 = $(M + 1)>([u8; $(N)]);", "Array[Path[u8]]"},
      {"struct S(&$('a) $(mut) $(T));", "Ref['a mut Group[Path[T]]]"},
      {"$(pub) struct S($(pub) u8);", "Path[u8]"},
      {"$() struct S($() $(u8));", "Group[Path[u8]]"},
      {"struct S { $() x: $() u8 }", "Path[u8]"},
      {"$(#[doc = \"x\"]) struct S(#[$(doc = \"x\")] u8);", "Path[u8]"},
      {"struct $(S) < $(T) : $(Copy) > ($(T)) where $(T): $(Clone);", "Group[Path[T]]"},
      // A fragment's commas are its own: the discriminant runs on.
      {"enum E { A = $(1 , 2).len(), B }", "disc:$(1 , 2).len()"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.item);
      DeriveInput item;
      Status s = parse_derive_input(src.tokens(), &item);
      if (s) {
        ADD_FAILURE() << k.item << ": " << str(s->message);
        return;
      }
      if (item.kind == DataKind::Enum) {
        ASSERT_EQ(item.variants.size(), 2u) << k.item;
        EXPECT_EQ("disc:$" + covered(src, item.variants[0].discriminant), k.field_type);
        return;
      }
      ASSERT_FALSE(item.fields.fields.empty()) << k.item;
      EXPECT_EQ(describe(src, *item.fields.fields[0].ty), k.field_type) << k.item;
    });
  }
}

// One line per node: attributes, visibility, name, generics and body, each
// as the source text its tokens cover.
std::string summary(const Source &src, const DeriveInput &item) {
  std::string s;
  for (const Attribute &a : item.attrs)
    s += covered(src, a.tokens) + " ";
  if (!item.vis.empty())
    s += "vis(" + covered(src, item.vis) + ") ";
  s += item.kind == DataKind::Struct ? "struct " : item.kind == DataKind::Enum ? "enum " : "union ";
  s += str(item.ident->text);
  for (const GenericParam &p : item.generics.params) {
    const char *kind = p.kind == ParamKind::Lifetime ? "L" : p.kind == ParamKind::Type ? "T" : "C";
    s += std::string(" ") + kind + "(" + covered(src, p.tokens) + ")";
    if (p.without_default.len != p.tokens.len)
      s += "=>(" + covered(src, p.without_default) + ")";
  }
  if (item.generics.has_where) {
    s += " where[";
    for (uint32_t i = 0; i < item.generics.where_clause.predicates.size(); ++i)
      s += (i ? "; " : "") + covered(src, item.generics.where_clause.predicates[i]);
    s += item.generics.where_clause.trailing_comma ? ",]" : "]";
  }
  auto fields = [&](const FieldsSyn &f) {
    if (f.style == Style::Unit)
      return std::string();
    std::string b = f.style == Style::Named ? " {" : " (";
    for (uint32_t i = 0; i < f.fields.size(); ++i) {
      const FieldSyn &field = f.fields[i];
      b += (i ? "; " : "") + covered(src, field.tokens);
      if (!field.vis.empty())
        b += " vis(" + covered(src, field.vis) + ")";
    }
    return b + (f.style == Style::Named ? "}" : ")");
  };
  s += fields(item.fields);
  for (const VariantSyn &v : item.variants) {
    s += " | " + covered(src, v.tokens) + ":" + str(v.ident->text) + fields(v.fields);
    if (!v.discriminant.empty())
      s += " = " + covered(src, v.discriminant);
  }
  return s;
}

TEST(ParseDeriveInput, AcceptsEveryItemForm) {
  struct Case {
    const char *item;
    const char *summary;
  } cases[] = {
      {"struct S;", "struct S"},
      {"struct S {}", "struct S {}"},
      {"struct S();", "struct S ()"},
      {"struct S { a: u8, pub b: Vec<T>, }", "struct S {a: u8; pub b: Vec<T> vis(pub)}"},
      {"struct S(u8, pub(crate) T);", "struct S (u8; pub(crate) T vis(pub(crate)))"},
      {"struct S(pub (A, B));", "struct S (pub (A, B) vis(pub))"},
      {"struct S(pub(crate::A));", "struct S (pub(crate::A) vis(pub))"},
      {"pub struct S;", "vis(pub) struct S"},
      {"pub(crate) struct S;", "vis(pub(crate)) struct S"},
      {"pub(self) struct S;", "vis(pub(self)) struct S"},
      {"pub(super) struct S;", "vis(pub(super)) struct S"},
      {"pub(in a::b) struct S;", "vis(pub(in a::b)) struct S"},
      {"crate struct S(crate::A);", "vis(crate) struct S (crate::A)"},
      {"#[a] #[a::b(c)] #[d = 1] /// doc\nstruct S;", "#[a] #[a::b(c)] #[d = 1] /// doc struct S"},
      {"struct S { #[a] #[b] pub x: u8 }", "struct S {#[a] #[b] pub x: u8 vis(pub)}"},
      {"struct S<'a: 'b + 'c, 'b, 'c:>;", "struct S L('a: 'b + 'c) L('b) L('c:)"},
      {"struct S<T: ?Sized + Copy = u8, U>;",
       "struct S T(T: ?Sized + Copy = u8)=>(T: ?Sized + Copy) T(U)"},
      {"struct S<F: for<'a> Fn(&'a u8) -> u8 + (Send)>;",
       "struct S T(F: for<'a> Fn(&'a u8) -> u8 + (Send))"},
      {"struct S<T: Tr<A, B>>;", "struct S T(T: Tr<A, B>)"},
      {"struct S<T: ~const A + const B + async Fn() + !Send + for<'a> ?Sized>;",
       "struct S T(T: ~const A + const B + async Fn() + !Send + for<'a> ?Sized)"},
      {"struct S<T: Iterator<Item: Copy>, U:>;", "struct S T(T: Iterator<Item: Copy>) T(U:)"},
      {"struct S<const N: usize = 3, const M: u8 = { 1 + 2 }, const K: i8 = -1>;",
       "struct S C(const N: usize = 3)=>(const N: usize) C(const M: u8 = { 1 + 2 })=>(const M: "
       "u8) C(const K: i8 = -1)=>(const K: i8)"},
      {"struct S<#[a] 'a, #[b] T, #[c] const N: usize>;",
       "struct S L(#[a] 'a) T(#[b] T) C(#[c] const N: usize)"},
      {"struct S<T,>;", "struct S T(T)"},
      {"struct S<>;", "struct S"},
      {"struct S<T>(T) where T: Copy;", "struct S T(T) where[T: Copy] (T)"},
      {"struct S<T> where T: X { a: T }", "struct S T(T) where[T: X] {a: T}"},
      {"struct S<T> where T: X;", "struct S T(T) where[T: X]"},
      {"struct S<'a, T> where for<'b> T: Tr<'b>, 'a: 'static, <T as Tr>::X: Copy, {}",
       "struct S L('a) T(T) where[for<'b> T: Tr<'b>; 'a: 'static; <T as Tr>::X: Copy,] {}"},
      {"struct S<T> where T: {}", "struct S T(T) where[T:] {}"},
      {"struct S<T> where {}", "struct S T(T) where[] {}"},
      {"enum E {}", "enum E"},
      {"enum E { A, B(u8), C { x: u8 }, }", "enum E | A:A | B(u8):B (u8) | C { x: u8 }:C {x: u8}"},
      {"enum E<T> where T: Copy { #[a] A(T) }", "enum E T(T) where[T: Copy] | #[a] A(T):A (T)"},
      {"enum E { A = 1 << 2, B = f::<u8, u16>(), C = 3 }",
       "enum E | A = 1 << 2:A = 1 << 2 | B = f::<u8, u16>():B = f::<u8, u16>() | C = 3:C = 3"},
      {"enum E { A = <T as Tr<u8, u16>>::N, B = x as S<A, B>, C = (a, b).0 }",
       "enum E | A = <T as Tr<u8, u16>>::N:A = <T as Tr<u8, u16>>::N | B = x as S<A, B>:B = x as "
       "S<A, B> | C = (a, b).0:C = (a, b).0"},
      {"enum E { A = 1 < 2, B = a << <T>::N }",
       "enum E | A = 1 < 2:A = 1 < 2 | B = a << <T>::N:B = a << <T>::N"},
      {"enum E { A(u8) = 1, B { x: u8 } = 2 }",
       "enum E | A(u8) = 1:A (u8) = 1 | B { x: u8 } = 2:B {x: u8} = 2"},
      {"union U { a: u8, b: u16 }", "union U {a: u8; b: u16}"},
      {"union U<T> where T: Copy { a: T }", "union U T(T) where[T: Copy] {a: T}"},
      {"struct r#S { r#type: u8 }", "struct r#S {r#type: u8}"},
      {"struct union { default: u8, auto: u8 }", "struct union {default: u8; auto: u8}"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.item);
      DeriveInput item;
      if (!parse_item(src, &item, k.item))
        return;
      EXPECT_EQ(summary(src, item), k.summary) << k.item;
      EXPECT_EQ(covered(src, item.tokens), str(src.map.source())) << k.item;
    });
  }
}

TEST(ParseDeriveInput, AttributeForms) {
  struct Case {
    const char *attr;
    AttrForm form;
    const char *single_ident; // "" when the path is not one identifier
    const char *args_at;
    const char *args;
  } cases[] = {
      {"#[error]", AttrForm::Bare, "error", "", ""},
      {"#[error(\"x\", a)]", AttrForm::List, "error", "(\"x\", a)", "\"x\", a"},
      {"#[error[\"x\"]]", AttrForm::List, "error", "[\"x\"]", "\"x\""},
      {"#[error{}]", AttrForm::List, "error", "{}", ""},
      {"#[doc = \"text\"]", AttrForm::NameValue, "doc", "=", "\"text\""},
      {"/// text", AttrForm::NameValue, "doc", "", ""},
      {"#[path = a::b + 1]", AttrForm::NameValue, "path", "=", "a::b + 1"},
      {"#[a::error(x)]", AttrForm::List, "", "(x)", "x"},
      {"#[::error]", AttrForm::Bare, "", "", ""},
      {"#[r#error]", AttrForm::Bare, "r#error", "", ""},
  };
  for (const Case &k : cases) {
    guarded([&] {
      std::string text = std::string(k.attr) + "\nstruct S;";
      Source src(text.c_str());
      DeriveInput item;
      if (!parse_item(src, &item, k.attr))
        return;
      ASSERT_EQ(item.attrs.size(), 1u) << k.attr;
      const Attribute &a = item.attrs[0];
      EXPECT_EQ(a.form, k.form) << k.attr;
      EXPECT_EQ(a.single_ident ? str(a.single_ident->text) : "", k.single_ident) << k.attr;
      if (*k.args_at) {
        EXPECT_EQ(src.text(a.args_at->span), k.args_at) << k.attr;
      }
      if (k.attr[0] == '#') {
        EXPECT_EQ(covered(src, a.tokens), k.attr);
        EXPECT_EQ(covered(src, a.args), k.args) << k.attr;
      }
    });
  }
}

TEST(ParseDeriveInput, SplitsGenericsForImpls) {
  struct Case {
    const char *item;
    const char *impl_generics, *ty_generics, *where_clause, *ty_spans;
  } cases[] = {
      {"struct S;", "", "", "", ""},
      {"struct S<'a, T: Copy + 'a = u8, const N: usize = 3>(T) where T: Clone;",
       "<'a, T: Copy + 'a, const N: usize>", "<'a, T, N>", "where T: Clone", "_ 'a 'a _ T _ N _"},
      {"struct S<#[a] T: Tr<X = u8> = Box<dyn Tr<X = u8>>> where T: A, U: B, {}",
       "< #[a] T: Tr<X = u8> >", "<T>", "where T: A, U: B,", "_ T _"},
      {"struct S<'a: 'b, 'b> where {}", "<'a: 'b, 'b>", "<'a, 'b>", "", "_ 'a 'a _ 'b 'b _"},
      {"struct S<r#T>;", "<r#T>", "<r#T>", "", "_ r#T _"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.item);
      DeriveInput item;
      if (!parse_item(src, &item, k.item))
        return;
      TokenBuf impl, ty, where;
      append_impl_generics(impl, item.generics);
      append_ty_generics(ty, item.generics);
      append_where_clause(where, item.generics.where_clause);
      EXPECT_TOKENS(impl.view(), k.impl_generics) << k.item;
      EXPECT_TOKENS(ty.view(), k.ty_generics) << k.item;
      EXPECT_TOKENS(where.view(), k.where_clause) << k.item;
      // Copied tokens keep their spans (`_`: made at the call site).
      std::string spans;
      for (const Token &t : ty.view())
        spans += (spans.empty() ? "" : " ") + (t.span == kCallSite ? "_" : src.text(t.span));
      EXPECT_EQ(spans, k.ty_spans) << k.item;
      if (!where.empty()) {
        EXPECT_EQ(src.text(where.view()[0].span), "where");
      }
    });
  }
}

TEST(ParseDeriveInput, MadeWhereClauseUsesCallSite) {
  guarded([] {
    Source pred("T: Copy");
    WhereClause w;
    w.predicates.push(pred.tokens());
    w.predicates.push(pred.tokens());
    TokenBuf out;
    append_where_clause(out, w);
    EXPECT_TOKENS(out.view(), "where T: Copy, T: Copy");
    EXPECT_EQ(out.view()[0].span, kCallSite);
    EXPECT_EQ(pred.text(out.view()[1].span), "T");
  });
}

TEST(ParseDeriveInput, ReportsOneErrorAtTheOffendingTokens) {
  struct Case {
    const char *item;
    const char *message;
    const char *at; // the source text the error spans
  } cases[] = {
      {"", "unexpected end of input, expected one of: `struct`, `enum`, `union`", "<call site>"},
      {"fn f() {}", "expected one of: `struct`, `enum`, `union`", "fn"},
      {"pub(crate) trait T {}", "expected one of: `struct`, `enum`, `union`", "trait"},
      {"struct", "unexpected end of input, expected identifier", "<call site>"},
      {"struct 3;", "expected identifier", "3"},
      {"struct fn;", "expected identifier, found keyword `fn`", "fn"},
      {"struct Self;", "expected identifier, found keyword `Self`", "Self"},
      {"struct S { yield: u8 }", "expected identifier, found keyword `yield`", "yield"},
      {"enum E { match }", "expected identifier, found keyword `match`", "match"},
      {"struct S<_>;", "expected identifier, found `_`", "_"},
      {"struct S",
       "unexpected end of input, expected one of: `where`, parentheses, curly braces, "
       "`;`",
       "<call site>"},
      {"struct S = 1;", "expected one of: `where`, parentheses, curly braces, `;`", "="},
      {"struct S<T> where T: Copy [T];", "expected curly braces or `;`", "[T]"},
      {"struct S(u8)", "unexpected end of input, expected `;`", "<call site>"},
      {"struct S(u8) {}", "expected `;`", "{}"},
      {"struct S; x", "unexpected token", "x"},
      {"enum E;", "expected curly braces", ";"},
      {"union U(u8);", "expected curly braces", "(u8)"},
      {"struct S { a: u8 b: u8 }", "expected `,`", "b"},
      {"struct S { a u8 }", "expected `:`", "u8"},
      {"struct S { a: }", "unexpected end of input, expected type", "}"},
      {"struct S { a: u8, 3 }", "expected identifier", "3"},
      {"struct S { a: Vec<u8 }", "unexpected end of input, expected `,` or `>`", "}"},
      {"struct S { a: Vec<u8; 3> }", "expected `,` or `>`", ";"},
      {"struct S(u8 u8);", "expected `,`", "u8"},
      {"struct S([u8 3]);", "expected `;`", "3"},
      {"struct S([u8;]);", "unexpected end of input, expected expression", "]"},
      {"struct S(*u8);", "expected `mut` or `const`", "u8"},
      {"struct S(<T as Tr>);", "unexpected end of input, expected `::`", ")"},
      {"struct S(<T Tr>::X);", "expected `as` or `>`", "Tr"},
      {"struct S(a::);", "unexpected end of input, expected identifier", ")"},
      {"struct S(a::3);", "expected identifier", "3"},
      {"struct S(m!);",
       "unexpected end of input, expected parentheses, square brackets or curly "
       "braces",
       ")"},
      {"struct S(impl);", "unexpected end of input, expected trait bound", ")"},
      {"struct S(unsafe u8);", "expected `fn`", "u8"},
      {"struct S(fn);", "unexpected end of input, expected parentheses", ")"},
      {"struct S(fn(u8 u8));", "expected `,`", "u8"},
      {"struct S(= u8);", "expected type", "="},
      {"struct S((u8 u8));", "expected `,`", "u8"},
      {"struct S(pub(in) u8);", "unexpected end of input, expected identifier", ")"},
      {"struct S(pub(in a b) u8);", "unexpected token", "b"},
      {"struct S<3>;", "expected one of: lifetime, identifier, `const`", "3"},
      {"struct S<T U>;", "expected `,` or `>`", "U"},
      {"struct S<T", "unexpected end of input, expected `,` or `>`", "<call site>"},
      {"struct S<const N>;", "expected `:`", ">"},
      {"struct S<const N: u8 = +>;", "expected const argument", "+"},
      {"struct S<T: for<T> X>;", "expected lifetime", "T"},
      {"struct S<T: (A B)>;", "unexpected token", "B"},
      {"struct S<T: ?3>;", "expected trait bound", "3"},
      {"struct S<T: ~Tr>;", "expected `const`", "Tr"},
      {"struct S<T> where T Copy {}", "expected `:`", "Copy"},
      {"struct S<T> where 'a {}", "expected `:`", "{}"},
      {"enum E { A = }", "unexpected end of input, expected expression", "}"},
      {"enum E { A = , B }", "expected expression", ","},
      {"enum E { A B }", "expected `,`", "B"},
      {"enum E { A = f::<u8 u16>() }", "expected `,` or `>`", "u16"},
      {"#", "unexpected end of input, expected square brackets", "<call site>"},
      {"#(a) struct S;", "expected square brackets", "(a)"},
      {"#[] struct S;", "unexpected end of input, expected identifier", "]"},
      {"#[a b] struct S;", "unexpected token", "b"},
      {"#[a(b) c] struct S;", "unexpected token", "c"},
      {"#[a =] struct S;", "unexpected end of input, expected expression", "]"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.item);
      DeriveInput item;
      Status s = parse_derive_input(src.tokens(), &item);
      ASSERT_NE(s, kOk) << k.item;
      EXPECT_EQ(str(s->message), k.message) << k.item;
      EXPECT_EQ(covered(src, s->start, s->end), k.at) << k.item;
    });
  }
}

// Nesting deeper than the limit is one error, not a stack overflow; nesting
// well inside it parses.
TEST(ParseDeriveInput, BoundsNesting) {
  struct Case {
    const char *open, *inner, *close;
  } cases[] = {
      {"Box<", "u8", ">"},    {"(", "u8", ")"},      {"[", "u8", "]"},   {"&", "u8", ""},
      {"*const ", "u8", ""},  {"fn(", "", ")"},      {"<", "T", ">::X"}, {"dyn Tr<", "u8", ">"},
      {"Tr<X = ", "u8", ">"}, {"impl Fn(", "", ")"}, {"$(", "u8", ")"},
  };
  for (const Case &k : cases) {
    for (int levels : {40, 100000}) {
      guarded([&] {
        std::string text = "struct S(";
        for (int i = 0; i < levels; ++i)
          text += k.open;
        text += k.inner;
        for (int i = 0; i < levels; ++i)
          text += k.close;
        text += ");";
        Source src(text.c_str());
        DeriveInput item;
        Status s = parse_derive_input(src.tokens(), &item);
        if (levels == 40) {
          EXPECT_EQ(s, kOk) << k.open << (s ? str(s->message) : "");
        } else {
          ASSERT_NE(s, kOk) << k.open;
          EXPECT_EQ(str(s->message), "nesting too deep: kestrix reads at most 256 levels")
              << k.open;
          // One token, at the level that crossed the limit.
          EXPECT_EQ(s->start, s->end);
          std::string at = src.text(s->start);
          EXPECT_TRUE(std::string(k.open).find(at) != std::string::npos || at == k.inner)
              << k.open << ": " << at;
        }
      });
    }
  }
}

TEST(ParseDeriveInput, DeepWhereBoundsAndDiscriminants) {
  guarded([] {
    std::string bound, disc;
    for (int i = 0; i < 100000; ++i) {
      bound += "Tr<";
      disc += "f::<";
    }
    bound += "u8";
    disc += "u8";
    for (int i = 0; i < 100000; ++i) {
      bound += ">";
      disc += ">";
    }
    std::string text = "struct S<T> where T: " + bound + " {}";
    Source a(text.c_str());
    DeriveInput item;
    Status s = parse_derive_input(a.tokens(), &item);
    ASSERT_NE(s, kOk);
    EXPECT_EQ(str(s->message), "nesting too deep: kestrix reads at most 256 levels");
    text = "enum E { A = " + disc + "() }";
    Source b(text.c_str());
    s = parse_derive_input(b.tokens(), &item);
    ASSERT_NE(s, kOk);
    EXPECT_EQ(str(s->message), "nesting too deep: kestrix reads at most 256 levels");
  });
}

// Any one leaf token missing or doubled in a rich item gives a result or one
// error, never an internal error or a bad read (run it under the sanitizers).
TEST(ParseDeriveInput, SurvivesEveryOneTokenMutation) {
  const char *items[] = {
      "#[a::b(c)] #[d = 1] pub(in a::b) struct S<'a: 'b, T: ?Sized + for<'c> Fn(&'c u8) -> u8 = "
      "u8, const N: usize = { 1 }> where <T as Tr<N>>::X: Copy, 'a: 'b, { #[e] pub(crate) x: "
      "&'a mut [Box<dyn Tr<Item = (u8,), X: Copy> + 'a>; N], y: for<'d> unsafe extern \"C\" "
      "fn(a: u8, ...) -> !, z: <T>::X, w: m!(q), v: $(Vec<_>) }",
      "enum E<T> where T: Copy { A = 1 << 2, B(pub u8, T) = f::<u8, u16>(), C { x: *const T } = "
      "<T as Tr>::N as u8, }",
  };
  for (const char *item : items) {
    guarded([&] {
      Source src(item);
      DeriveInput whole;
      Status ok = parse_derive_input(src.tokens(), &whole);
      ASSERT_EQ(ok, kOk) << str(ok->message) << " @ " << covered(src, ok->start, ok->end);
      for (uint32_t i = 0; i < src.tokens().len; ++i) {
        if (src.tokens()[i].kind == Kind::Open || src.tokens()[i].kind == Kind::Close)
          continue;
        for (bool twice : {false, true}) {
          TokenBuf in = mutated(src.tokens(), i, twice);
          DeriveInput parsed;
          Status s = parse_derive_input(in.view(), &parsed);
          if (s)
            EXPECT_FALSE(s->message.empty());
        }
      }
    });
  }
}

// Expression paths and turbofish: what they consume, and what they leave.
TEST(ParseExprPath, ConsumesThePathOnly) {
  struct Case {
    const char *text;
    const char *left; // the tokens after the path, or the error message
  } cases[] = {
      {"a rest", "rest"},
      {"::a::b rest", "rest"},
      {"a::b::<T, Vec<U>>::c (x)", "(x)"},
      {"a < b", "< b"},
      {"<T as Tr<A, B>>::f::<u8>()", "()"},
      {"<T>::N + 1", "+ 1"},
      {"a::", "error: unexpected end of input, expected identifier"},
      {"a::<T", "error: unexpected end of input, expected `,` or `>`"},
      {"3", "error: expected identifier"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.text);
      Cursor c(src.tokens());
      Status s = parse_expr_path(c);
      std::string left = s ? "error: " + str(s->message) : printed(c.rest());
      EXPECT_EQ(left, s ? std::string(k.left) : canonical(k.left)) << k.text;
    });
  }
}

TEST(ParseExprPath, OptionalTurbofish) {
  struct Case {
    const char *text;
    const char *left;
  } cases[] = {
      {"::<u8, 'a, 3> x", "x"},
      {":: x", ":: x"},
      {"<u8> x", "<u8> x"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.text);
      Cursor c(src.tokens());
      ASSERT_EQ(parse_optional_turbofish(c), kOk) << k.text;
      EXPECT_EQ(printed(c.rest()), canonical(k.left)) << k.text;
    });
  }
}

TEST(ParseType, StopsAtTheEndOfTheType) {
  struct Case {
    const char *text;
    bool no_plus;
    const char *left;
  } cases[] = {
      {"A + B, x", false, ", x"},         {"A + B, x", true, "+ B , x"},
      {"dyn A + B = x", true, "+ B = x"}, {"impl A + B > x", false, "> x"},
      {"fn() -> A + B", false, "+ B"},    {"Vec<u8>> x", false, "> x"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.text);
      Cursor c(src.tokens());
      const Type *t;
      Status s = k.no_plus ? parse_type_no_plus(c, &t) : parse_type(c, &t);
      ASSERT_EQ(s, kOk) << k.text << ": " << str(s->message);
      EXPECT_EQ(printed(c.rest()), canonical(k.left)) << k.text;
    });
  }
}

TEST(Lookahead, WordsWhatWasTried) {
  struct Case {
    const char *text;
    int tried;
    const char *message;
  } cases[] = {
      {"x", 0, "unexpected token"},
      {"", 0, "unexpected end of input"},
      {"x", 1, "expected `a`"},
      {"x", 2, "expected `a` or `;`"},
      {"x", 3, "expected one of: `a`, `;`, literal"},
      {"", 2, "unexpected end of input, expected `a` or `;`"},
  };
  for (const Case &k : cases) {
    guarded([&] {
      Source src(k.text);
      Cursor c(src.tokens(), kCallSite);
      Lookahead look(c);
      if (k.tried > 0) {
        EXPECT_FALSE(look.peek_ident("a"));
      }
      if (k.tried > 1) {
        EXPECT_FALSE(look.peek_punct(';'));
      }
      if (k.tried > 2) {
        EXPECT_FALSE(look.check(c.peek_literal(), "literal"));
      }
      Status s = look.error();
      ASSERT_NE(s, kOk);
      EXPECT_EQ(str(s->message), k.message);
      EXPECT_EQ(src.text(s->start), *k.text ? "x" : "") << k.message;
    });
  }
}

} // namespace
} // namespace kx::test
