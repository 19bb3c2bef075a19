#include "platform/foundation/Sandbox.h"
