#include "platform/device/DeviceInfo.h"
