/*
 * Each operation registers with its context when built and unregisters when destroyed.
 */
#include "voip/signalling/sal/SalOperation.h"

#include "voip/signalling/sal/Sal.h"

SalOperation::SalOperation(Sal* context) : root(context) {
    if (root != nullptr) root->adopt(this);
}

SalOperation::~SalOperation() {
    if (root != nullptr) root->forget(this);
}
