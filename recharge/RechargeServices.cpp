/*
 * Keeps the one RechargeServices table, built on first use.
 */
#include "recharge/RechargeServices.h"

RechargeServices& RechargeServices::shared() {
    static RechargeServices services;
    return services;
}

// Assigns a default table, emptying every route.
void RechargeServices::reset() { shared() = RechargeServices{}; }
