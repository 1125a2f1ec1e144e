// The lexer and the parsers of syntax/, compiled as one unit by the build
// script. The engine is two units compiled side by side: on two cores fewer
// leaves one idle and more pay start-up again. Each unit parses only the
// headers its files read: the derive's files (unity/derive.cpp) read none of
// the parsers' own, so the parsers are a unit of their own.
#include "syntax/lex.cpp"
#include "syntax/lit.cpp"
#include "syntax/parse.cpp"
#include "syntax/parse_type.cpp"
#include "syntax/quote.cpp"
#include "syntax/token.cpp"
