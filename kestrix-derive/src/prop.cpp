#include "prop.h"

namespace kx {

const Field *from_field(const Vec<Field> &fields) {
  for (const Field &f : fields)
    if (f.attributes.from_attr)
      return &f;
  return nullptr;
}

const Field *source_field(const Vec<Field> &fields) {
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
  for (const Field &f : fields)
    if (f.is_backtrace())
      return &f;
  return nullptr;
}

// A backtrace that is itself the converted value needs no capture of its own.
const Field *distinct_backtrace_field(const Field *backtrace_field, const Field *from_field) {
  if (!backtrace_field)
    return nullptr;
  if (from_field && from_field->member == backtrace_field->member)
    return nullptr;
  return backtrace_field;
}

bool type_is_backtrace(const Type &written) {
  const Type &ty = ungroup(written);
  if (ty.kind != TypeKind::Path)
    return false;
  const PathSegment &last = ty.path.segments.back();
  return last.ident->text == "Backtrace" && last.args_kind == PathArgs::None;
}

} // namespace kx
