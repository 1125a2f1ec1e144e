#include "valid.h"

#include <stdlib.h>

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
    internal_error();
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

// Roles claimed twice, and the shapes `From` and `source` require.
static Status check_field_attrs(const Vec<Field> &fields) {
  const Field *from = nullptr;
  const Field *source = nullptr;
  const Field *backtrace = nullptr;
  bool has_backtrace = false;
  for (const Field &field : fields) {
    const Attrs &attrs = field.attributes;
    if (attrs.from_attr) {
      if (from)
        return on_attribute(attrs.from_attr, "duplicate #[from] attribute");
      from = &field;
    }
    if (attrs.source_attr) {
      if (source)
        return on_attribute(attrs.source_attr, "duplicate #[source] attribute");
      source = &field;
    }
    if (attrs.backtrace_attr) {
      if (backtrace)
        return on_attribute(attrs.backtrace_attr, "duplicate #[backtrace] attribute");
      backtrace = &field;
      has_backtrace = true;
    }
    if (attrs.transparent_attr)
      return on_attribute(attrs.transparent_attr->attribute,
                          "#[error(transparent)] needs to go outside the enum or struct, not on an "
                          "individual field");
    if (field.is_backtrace())
      has_backtrace = true;
  }
  if (from && source && !same_member(*from, *source))
    return on_attribute(from->attributes.from_attr,
                        "#[from] is only supported on the source field, not any other field");
  if (from) {
    uint32_t max_fields =
        backtrace ? (same_member(*backtrace, *from) ? 1 : 2) : (has_backtrace ? 2 : 1);
    if (fields.size() > max_fields)
      return on_attribute(from->attributes.from_attr,
                          "deriving From requires no fields other than source and backtrace");
  }
  const Field *origin = source ? source : from;
  if (origin && contains_non_static_lifetime(*origin->field_type))
    return on_field(*origin, "non-static lifetimes are not allowed in the source of an error, "
                             "because std::error::Error requires the source is dyn Error + "
                             "'static");
  return kOk;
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

static Status check_struct(const Struct &s) {
  KX_TRY(check_non_field_attrs(s.attributes));
  if (const TransparentAttr *transparent = s.attributes.transparent_attr) {
    if (s.fields.size() != 1)
      return on_attribute(transparent->attribute,
                          "#[error(transparent)] requires exactly one field");
    if (const Field *source = marked_source(s.fields))
      return on_attribute(source->attributes.source_attr,
                          "transparent error struct can't contain #[source]");
  }
  return check_fields(s.fields);
}

static Status check_variant(const Variant &v) {
  KX_TRY(check_non_field_attrs(v.attributes));
  if (v.attributes.transparent_attr) {
    if (v.fields.size() != 1)
      return error_spanning(v.syntax->tokens, "#[error(transparent)] requires exactly one field");
    if (const Field *source = marked_source(v.fields))
      return on_attribute(source->attributes.source_attr,
                          "transparent variant can't contain #[source]");
  }
  return check_fields(v.fields);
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
    if (const Field *from = e.variants[i].from_field())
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
  bool has_display = e.has_display();
  for (const Variant &v : e.variants) {
    KX_TRY(check_variant(v));
    if (has_display && !v.attributes.display_attr && !v.attributes.transparent_attr)
      return error_spanning(v.syntax->tokens, "missing #[error(\"...\")] display attribute");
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
  internal_error();
}

} // namespace kx
