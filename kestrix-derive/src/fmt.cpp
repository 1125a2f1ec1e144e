#include "fmt.h"

#include "syntax/lit.h"

namespace kx {

void expand_shorthand(Display *display, const Vec<Field> &fields) {
  (void)fields;
  Str value = string_value(*display->format_literal);
  if (value.find('{') >= 0 || value.find('}') >= 0)
    display->needs_write_macro = true;
}

} // namespace kx
