#include "generics.h"
