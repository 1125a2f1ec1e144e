#include "fmt.h"
