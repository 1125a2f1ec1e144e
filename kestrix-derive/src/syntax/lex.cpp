#include "syntax/lex.h"
