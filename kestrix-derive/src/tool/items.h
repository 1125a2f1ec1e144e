// Finding the structs, enums and unions of a lexed source file.
#ifndef KESTRIX_EXPAND_ITEMS_H
#define KESTRIX_EXPAND_ITEMS_H

#include "syntax/token.h"

namespace kx::tool {

struct Item {
  Tokens tokens;        // outer attributes, visibility and the item itself
  const Token *keyword; // `struct`, `enum` or `union`
  const Token *name;    // the identifier after the keyword, or null
  // The last identifier of the path naming `Error` in a derive list of the
  // item's attributes, or null when the item does not derive it.
  const Token *derive_error;
  // Inside the body of a macro call (`name!(...)`, `name![...]`,
  // `name! {...}`): macro input, which need not be Rust at all.
  bool in_macro_call;
};

// Every struct, enum and union of `file`, in source order, wherever it
// stands (modules, function bodies, impl and trait blocks, macro calls),
// except inside `macro_rules!` definitions, whose tokens are templates.
void find_items(Tokens file, Vec<Item> &out);

} // namespace kx::tool

#endif // KESTRIX_EXPAND_ITEMS_H
