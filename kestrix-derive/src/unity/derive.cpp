// The derive, with the vocabulary every file uses (syntax/base and
// syntax/error), compiled as one unit by the build script: its files read
// none of the parsers' headers (see syntax.cpp for the split).
#include "syntax/base.cpp"
#include "syntax/error.cpp"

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
