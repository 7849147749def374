/*
 * Holds two meter bit masks in one shared object that is created on first use and deleted by an
 * exit handler.
 */
#include "MeterStates.h"

#include <new>

#include "ExitHandlers.h"

cMeterStates* cMeterStates::pInstance = nullptr;

cMeterStates* cMeterStates::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new (std::nothrow) cMeterStates();
        if (pInstance != nullptr) RegisterExitHandler(&cMeterStates::DeleteInstance);
    }
    return pInstance;
}

void cMeterStates::DeleteInstance() {
    delete pInstance;
    // Cleared so that a later GetInstance builds a new object.
    pInstance = nullptr;
}

cMeterStates::cMeterStates() : mlDolbyChannels(0), mlValidDolbyData(0) {}

void cMeterStates::Reset() {
    mlDolbyChannels = 0;
    mlValidDolbyData = 0;
}
