/*
 * A function-local static singleton; reset replaces it with a default-made one.
 */
#include "dial/pad/DialTabServices.h"

DialTabServices& DialTabServices::shared() {
    static DialTabServices services;
    return services;
}

void DialTabServices::reset() { shared() = DialTabServices(); }
