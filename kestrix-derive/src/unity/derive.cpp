// The derive, with the vocabulary every file uses, compiled as one unit by
// the build script (see syntax.cpp). The two files of syntax/ here make the
// units about as costly as each other.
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
