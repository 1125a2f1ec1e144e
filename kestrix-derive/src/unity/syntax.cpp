// The lexer and the parsers of syntax/, and the reader of the user's
// manifest, compiled as one unit by the build script. The engine is two
// units compiled side by side: on two cores fewer leaves one idle and more
// pay start-up again. A file goes where the headers it reads are parsed
// anyway: the derive's files (unity/derive.cpp) read none of the parsers'
// headers. A file that reads only the vocabulary both units share, as the
// manifest reader does, goes to whichever evens out their cost.
#include "manifest.cpp"
#include "syntax/lex.cpp"
#include "syntax/lit.cpp"
#include "syntax/parse.cpp"
#include "syntax/parse_type.cpp"
#include "syntax/quote.cpp"
#include "syntax/token.cpp"
