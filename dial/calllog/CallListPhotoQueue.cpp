/*
 * Hands out one queue, created on the first call and shared afterwards.
 */
#include "dial/calllog/CallListPhotoQueue.h"

platform::OperationQueue& CallListPhotoQueue::shared() {
    static platform::OperationQueue queue("calllog.photo");
    return queue;
}
