// The lexer and the parsers of syntax/, and the reader of the user's
// manifest, compiled as one unit by the build script. The engine is two
// units compiled side by side: on two cores fewer leaves one idle and more
// pay start-up again. The split follows the headers: the derive's files
// read none of the parsers' own.
#include "manifest.cpp"
#include "syntax/lex.cpp"
#include "syntax/lit.cpp"
#include "syntax/parse.cpp"
#include "syntax/parse_type.cpp"
#include "syntax/quote.cpp"
#include "syntax/token.cpp"
