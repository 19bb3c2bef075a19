#include "platform/foundation/Random.h"
