#include "voip/signalling/SalOperation.h"

#include "voip/signalling/Sal.h"

SalOperation::SalOperation(Sal* context) : root(context) {
    if (root != nullptr) root->adopt(this);
}

SalOperation::~SalOperation() {
    if (root != nullptr) root->forget(this);
}
