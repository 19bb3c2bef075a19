#include "platform/foundation/UserDefaults.h"
