#include "syntax/lit.h"
