#include "valid.h"
