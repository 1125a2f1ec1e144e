/*
 * Chooses which field of a struct or variant is converted from, returned as source or given as
 * backtrace. Each lookup scans in declaration order, so the first match wins, and returns a
 * pointer into the caller's list, or null. The enum queries reuse these lookups per variant.
 */
#include "prop.h"

#include "span.h"

namespace kx {

const Field *from_field(const Vec<Field> &fields) {
  for (const Field &f : fields)
    if (f.attributes.from_attr)
      return &f;
  return nullptr;
}

const Field *source_field(const Vec<Field> &fields) {
  // Both marks rank equally here, so with #[from] on field 0 and #[source] on field 1, field 0 is
  // returned.
  for (const Field &f : fields)
    if (f.attributes.from_attr || f.attributes.source_attr)
      return &f;
  // Only an unmarked list falls back to a field called `source`.
  for (const Field &f : fields)
    if (f.member.is_named() && f.member.ident->text == "source")
      return &f;
  return nullptr;
}

const Field *backtrace_field(const Vec<Field> &fields) {
  for (const Field &f : fields)
    if (f.attributes.backtrace_attr)
      return &f;
  // Types count only after the whole list has shown no mark, so a marked field beats an earlier
  // unmarked `Backtrace`.
  for (const Field &f : fields)
    if (is_backtrace(f))
      return &f;
  return nullptr;
}

// A backtrace that is itself the converted value needs no capture of its own.
const Field *distinct_backtrace_field(const Vec<Field> &fields) {
  const Field *backtrace = backtrace_field(fields);
  if (!backtrace)
    return nullptr;
  const Field *from = from_field(fields);
  if (from && from->member == backtrace->member)
    return nullptr;
  return backtrace;
}

Span source_span(const Field &field) {
  const Attrs &attributes = field.attributes;
  if (attributes.source_attr)
    return attributes.source_attr->single_ident->span;
  if (attributes.from_attr)
    return attributes.from_attr->single_ident->span;
  return member_span(field.member);
}

bool is_backtrace(const Field &field) { return type_is_backtrace(*field.field_type); }

bool type_is_backtrace(const Type &written) {
  const Type &ty = ungroup(written);
  if (ty.kind != TypeKind::Path)
    return false;
  // `std::backtrace::Backtrace` matches by its last segment; `Option<Backtrace>` does not, since
  // its last segment is `Option`. The path must have at least one segment.
  const PathSegment &last = ty.path.segments.back();
  return last.ident->text == "Backtrace" && last.args_kind == PathArgs::None;
}

bool has_source(const Enum &e) {
  for (const Variant &v : e.variants)
    if (source_field(v.fields) || v.attributes.transparent_attr)
      return true;
  return false;
}

bool has_backtrace(const Enum &e) {
  for (const Variant &v : e.variants)
    if (backtrace_field(v.fields))
      return true;
  return false;
}

bool has_display(const Enum &e) {
  if (e.attributes.display_attr || e.attributes.transparent_attr)
    return true;
  for (const Variant &v : e.variants)
    if (v.attributes.display_attr)
      return true;
  // Without any display attribute, one non-transparent variant makes this false; an enum with no
  // variants gives true.
  for (const Variant &v : e.variants)
    if (!v.attributes.transparent_attr)
      return false;
  return true;
}

} // namespace kx
