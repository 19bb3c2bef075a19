#include "platform/net/Reachability.h"
