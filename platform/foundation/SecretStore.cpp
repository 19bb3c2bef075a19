#include "platform/foundation/SecretStore.h"
