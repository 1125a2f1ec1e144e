#include "attr.h"
