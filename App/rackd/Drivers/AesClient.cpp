/*
 * Owns the AES receivers and switches their input terminations. Receivers are created first and
 * then initialised; updates and lock queries tolerate missing ones.
 */
#include "AesClient.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "AesRx.h"
#include "GpioExpA.h"

static cAesRx* pAesRx[NUM_AES_RECEIVERS] = {nullptr, nullptr, nullptr, nullptr};
static cGpioExpA* pTermExpander = nullptr;

void CreateAesReceivers() {
    for (uint8_t n = 0; n < NUM_AES_RECEIVERS; n++) {
        char Name[16];
        snprintf(Name, sizeof(Name), "AesRx%d", n);
        // Frees the receiver of an earlier call; on the first call this is null.
        delete pAesRx[n];
        pAesRx[n] = new cAesRx(static_cast<uint8_t>(0x14 + n), Name);
    }
}

bool InitAesReceivers() {
    bool Failed = false;
    // The result is accumulated without stopping, so one failing receiver does not keep the others
    // from being initialised.
    for (cAesRx* pRx : pAesRx)
        if (pRx != nullptr) Failed |= pRx->Init();
    return Failed;
}

void UpdateAesStatus() {
    for (cAesRx* pRx : pAesRx)
        if (pRx != nullptr) pRx->UpdateStatus();
}

bool AesReceiverIsLocked(uint8_t AesRxPairIndex) {
    UNIT_ASSERT((4) > AesRxPairIndex);
    return pAesRx[AesRxPairIndex] != nullptr && pAesRx[AesRxPairIndex]->Locked;
}

void SetAesTermOn(uint8_t AesRxIndex, bool On) {
    if (AesRxIndex > 3) return;
    if (pTermExpander == nullptr) pTermExpander = cGpioExpA::GetInstance();
    // Read first to preserve the other inputs: 0x0F with index 2 switched on becomes 0x0B.
    uint8_t Bits = pTermExpander->AesTerminations.GetValue();
    // A clear bit turns the termination on.
    if (On)
        Bits = static_cast<uint8_t>(Bits & ~(1u << AesRxIndex));
    else
        Bits = static_cast<uint8_t>(Bits | (1u << AesRxIndex));
    pTermExpander->AesTerminations.SetValue(Bits);
}

void CleanupAesReceivers() {
    for (cAesRx*& pRx : pAesRx) {
        delete pRx;
        pRx = nullptr;
    }
    // Not owned here, so it is just forgotten and fetched again when next needed.
    pTermExpander = nullptr;
}
