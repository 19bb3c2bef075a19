#pragma once
// The worker on which the call log detail decodes and scales contact photos, off the main
// thread; one for the process, joined when it ends.
#include "platform/foundation/OperationQueue.h"

namespace CallListPhotoQueue {
platform::OperationQueue& shared();
}
