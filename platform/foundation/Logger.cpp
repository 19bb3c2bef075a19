#include "platform/foundation/Logger.h"
