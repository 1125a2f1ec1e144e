// The derive, with the vocabulary every file uses, compiled as one unit by
// the build script (see syntax.cpp for how the engine is split in two).
#include "syntax/base.cpp"
#include "syntax/error.cpp"
#include "syntax/ident.cpp"

#include "ast.cpp"
#include "attr.cpp"
#include "expand.cpp"
#include "fmt.cpp"
#include "generics.cpp"
#include "lib.cpp"
#include "prop.cpp"
#include "scan_expr.cpp"
#include "span.cpp"
#include "valid.cpp"
