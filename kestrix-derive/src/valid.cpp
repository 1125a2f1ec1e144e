#include "valid.h"

#include "prop.h"

namespace kx {

// Types come from the parser, which bounds their nesting already; the walk
// keeps its own limit so that it never depends on that.
constexpr uint32_t kMaxWalkDepth = 256;

static Status on_attribute(const Attribute *attribute, Str message) {
  return error_spanning(attribute->tokens, message);
}

static Status on_field(const Field &field, Str message) {
  return error_spanning(field.syntax->tokens, message);
}

// Two fields of one list; positional and named members never share a list.
static bool same_member(const Field &a, const Field &b) {
  if (a.member.is_named() != b.member.is_named())
    KX_UNREACHABLE();
  return a.member == b.member;
}

static bool lifetime_in(const Type &written, uint32_t depth) {
  if (depth >= kMaxWalkDepth)
    return false;
  const Type &ty = ungroup(written);
  switch (ty.kind) {
  case TypeKind::Path: {
    const PathSegment &last = ty.path.segments.back();
    if (last.args_kind != PathArgs::Angle)
      return false;
    for (const GenericArg &arg : last.args) {
      if (arg.kind == GenericArgKind::Lifetime && arg.name->text != "static")
        return true;
      if (arg.kind == GenericArgKind::Type && lifetime_in(*arg.ty, depth + 1))
        return true;
    }
    return false;
  }
  case TypeKind::Reference:
    return ty.lifetime && ty.lifetime->text != "static";
  default:
    return false;
  }
}

bool contains_non_static_lifetime(const Type &ty) { return lifetime_in(ty, 0); }

// Field attributes on an item or a variant, and display conflicts there.
static Status check_non_field_attrs(const Attrs &attrs) {
  if (attrs.from_attr)
    return on_attribute(attrs.from_attr,
                        "not expected here; the #[from] attribute belongs on a specific field");
  if (attrs.source_attr)
    return on_attribute(attrs.source_attr,
                        "not expected here; the #[source] attribute belongs on a specific field");
  if (attrs.backtrace_attr)
    return on_attribute(
        attrs.backtrace_attr,
        "not expected here; the #[backtrace] attribute belongs on a specific field");
  if (attrs.display_attr && attrs.transparent_attr)
    return on_attribute(attrs.display_attr->attribute,
                        "cannot have both #[error(transparent)] and a display attribute");
  return kOk;
}

// The fields that claim a role by attribute, as the first pass over a field
// list finds them.
struct FieldClaims {
  const Field *from = nullptr;
  const Field *source = nullptr;
  const Field *backtrace = nullptr;
  bool has_backtrace = false; // a #[backtrace] attribute or a backtrace type
};

// A role claimed by a second field, or a transparent marker on a field.
static Status claim_roles(const Vec<Field> &fields, FieldClaims *claims) {
  for (const Field &field : fields) {
    const Attrs &attrs = field.attributes;
    if (attrs.from_attr) {
      if (claims->from)
        return on_attribute(attrs.from_attr, "duplicate #[from] attribute");
      claims->from = &field;
    }
    if (attrs.source_attr) {
      if (claims->source)
        return on_attribute(attrs.source_attr, "duplicate #[source] attribute");
      claims->source = &field;
    }
    if (attrs.backtrace_attr) {
      if (claims->backtrace)
        return on_attribute(attrs.backtrace_attr, "duplicate #[backtrace] attribute");
      claims->backtrace = &field;
      claims->has_backtrace = true;
    }
    if (attrs.transparent_attr)
      return on_attribute(attrs.transparent_attr->attribute,
                          "#[error(transparent)] needs to go outside the enum or struct, not on an "
                          "individual field");
    if (is_backtrace(field))
      claims->has_backtrace = true;
  }
  return kOk;
}

// `#[from]` converts into the source, so it cannot mark another field.
static Status check_from_is_source(const FieldClaims &claims) {
  if (claims.from && claims.source && !same_member(*claims.from, *claims.source))
    return on_attribute(claims.from->attributes.from_attr,
                        "#[from] is only supported on the source field, not any other field");
  return kOk;
}

// `From` builds every field from the source alone, with a backtrace at most.
static Status check_from_field_count(const FieldClaims &claims, uint32_t field_count) {
  if (!claims.from)
    return kOk;
  uint32_t max_fields = claims.backtrace ? (same_member(*claims.backtrace, *claims.from) ? 1 : 2)
                                         : (claims.has_backtrace ? 2 : 1);
  if (field_count > max_fields)
    return on_attribute(claims.from->attributes.from_attr,
                        "deriving From requires no fields other than source and backtrace");
  return kOk;
}

// `source()` returns `&(dyn Error + 'static)`.
static Status check_source_lifetime(const FieldClaims &claims) {
  const Field *origin = claims.source ? claims.source : claims.from;
  if (origin && contains_non_static_lifetime(*origin->field_type))
    return on_field(*origin, "non-static lifetimes are not allowed in the source of an error, "
                             "because std::error::Error requires the source is dyn Error + "
                             "'static");
  return kOk;
}

// Roles claimed twice, and the shapes `From` and `source` require.
static Status check_field_attrs(const Vec<Field> &fields) {
  FieldClaims claims;
  KX_TRY(claim_roles(fields, &claims));
  KX_TRY(check_from_is_source(claims));
  KX_TRY(check_from_field_count(claims, fields.size()));
  return check_source_lifetime(claims);
}

// An error display on a field means nothing.
static Status check_field(const Field &field) {
  if (const Display *display = field.attributes.display_attr)
    return on_attribute(display->attribute, "not expected here; the #[error(...)] attribute "
                                            "belongs on top of a struct or an enum variant");
  return kOk;
}

static Status check_fields(const Vec<Field> &fields) {
  KX_TRY(check_field_attrs(fields));
  for (const Field &field : fields)
    KX_TRY(check_field(field));
  return kOk;
}

// The first field marked `#[source]`, or null.
static const Field *marked_source(const Vec<Field> &fields) {
  for (const Field &field : fields)
    if (field.attributes.source_attr)
      return &field;
  return nullptr;
}

// A transparent node forwards to its one field, which is not a #[source].
// A wrong field count is shown on `count_shown_on`: the attribute of a
// struct, the whole of a variant.
static Status check_transparent(const Attrs &attrs, const Vec<Field> &fields, Tokens count_shown_on,
                                Str source_message) {
  if (!attrs.transparent_attr)
    return kOk;
  if (fields.size() != 1)
    return error_spanning(count_shown_on, "#[error(transparent)] requires exactly one field");
  if (const Field *source = marked_source(fields))
    return on_attribute(source->attributes.source_attr, source_message);
  return kOk;
}

static Status check_struct(const Struct &s) {
  KX_TRY(check_non_field_attrs(s.attributes));
  const TransparentAttr *transparent = s.attributes.transparent_attr;
  KX_TRY(check_transparent(s.attributes, s.fields,
                           transparent ? transparent->attribute->tokens : Tokens(),
                           "transparent error struct can't contain #[source]"));
  return check_fields(s.fields);
}

static Status check_variant(const Variant &v) {
  KX_TRY(check_non_field_attrs(v.attributes));
  KX_TRY(check_transparent(v.attributes, v.fields, v.syntax->tokens,
                           "transparent variant can't contain #[source]"));
  return check_fields(v.fields);
}

// Once one variant displays, every variant must say how.
static Status check_variant_display(const Variant &v, bool enum_has_display) {
  if (enum_has_display && !v.attributes.display_attr && !v.attributes.transparent_attr)
    return error_spanning(v.syntax->tokens, "missing #[error(\"...\")] display attribute");
  return kOk;
}

struct FromType {
  Str text;
  const Field *field;
  uint32_t position; // of its variant
};

static int compare_from_type(const void *a, const void *b) {
  const FromType &x = *static_cast<const FromType *>(a);
  const FromType &y = *static_cast<const FromType *>(b);
  if (int c = x.text.compare(y.text))
    return c;
  return x.position < y.position ? -1 : x.position > y.position ? 1 : 0;
}

// Two variants converting from one type would give conflicting `From` impls.
// The error goes to the first variant, in declaration order, whose type an
// earlier one has; sorting finds it without a quadratic set of seen types.
static Status check_from_types(const Enum &e) {
  Vec<FromType> types;
  for (uint32_t i = 0; i < e.variants.size(); ++i)
    if (const Field *from = from_field(e.variants[i].fields))
      types.push(FromType{to_str(from->field_type->tokens), from, i});
  if (types.size() < 2)
    return kOk;
  qsort(types.begin(), types.size(), sizeof(FromType), compare_from_type);
  const FromType *repeat = nullptr;
  for (uint32_t i = 1; i < types.size(); ++i)
    if (types[i].text == types[i - 1].text && (!repeat || types[i].position < repeat->position))
      repeat = &types[i];
  if (repeat)
    return on_field(*repeat->field,
                    "cannot derive From because another variant has the same source type");
  return kOk;
}

static Status check_enum(const Enum &e) {
  KX_TRY(check_non_field_attrs(e.attributes));
  bool enum_has_display = has_display(e);
  for (const Variant &v : e.variants) {
    KX_TRY(check_variant(v));
    KX_TRY(check_variant_display(v, enum_has_display));
  }
  return check_from_types(e);
}

Status validate(const Input &input) {
  switch (input.which) {
  case Input::Case::Struct:
    return check_struct(input.struct_);
  case Input::Case::Enum:
    return check_enum(input.enum_);
  }
  KX_UNREACHABLE();
}

} // namespace kx
