/*
 * Collects fan, SFP cage and FPGA temperature readings into one nested JSON object and publishes
 * it as text behind a topic frame. PublishVitals makes one message per call: BuildVitals assembles
 * the tree through FanJson and SfpJson, and MinMaxJson renders each tracked value. A part that
 * cannot be built is reported and left out while the rest is still sent. The socket must be
 * created first, or publishing returns without building anything.
 */
#include "PublishVitals.h"

#include <Platform/UnitAssert.h>
#include <czmq.h>

#include <cstdio>
#include <cstdlib>

#include "Contracts/Wire.h"
#include "Fans.h"
#include "FpgaMisc.h"
#include "NetworkUtils.h"
#include "RackdTypes.h"
#include "SfpManager.h"
#include "ZmqGuard.h"
#include "ZmqPublisher.h"

static zsock_t* pPubSock = nullptr;

// Returns a new reference for the caller to hand on, or null. A tracker at 35 that has ranged from
// 20 to 50 gives Min 20, Current 35, Max 50.
json_t* MinMaxJson(const cMinMaxCur* pTracker) {
    json_t* pMm =
        json_pack("{s:i, s:i, s:i}", "Min", pTracker->Min, "Current", pTracker->Cur, "Max", pTracker->Max);
    // Without limits the member is absent, which differs from false: false means that limits exist
    // and the value is within them.
    if (pMm != nullptr && pTracker->LimitsSet)
        json_object_set_new(pMm, "OutOfRange", json_boolean(pTracker->OutOfRange));
    if (pMm == nullptr) printf("%s:%u JSNHWM ERR: Adding min/max int.\n", HWM_SOURCE, __LINE__);
    return pMm;
}

static json_t* FanJson(const FanData_s* pData) {
    json_t* pFan = json_object();
    if (pFan == nullptr) return nullptr;
    // json_object_set_new takes over the value and fails on null, so a tracker that could not be
    // rendered sets Failed and only its own member is missing.
    int Failed = json_object_set_new(pFan, "TempInt", MinMaxJson(&pData->TempInt));
    Failed |= json_object_set_new(pFan, "TempExt", MinMaxJson(&pData->TempExt));
    Failed |= json_object_set_new(pFan, "DutyCycle", MinMaxJson(&pData->Dcy));
    Failed |= json_object_set_new(pFan, "Rpm", MinMaxJson(&pData->Rpm));
    Failed |= json_object_set_new(pFan, "Stall", json_boolean(pData->Stalled));
    if (Failed) printf("%s:%u JSNHWM ERR: Adding one fan.\n", HWM_SOURCE, __LINE__);
    return pFan;
}

static json_t* SfpJson(const SfpHwVitals_s* pVitals) {
    // A cage that was never created shows a tracker's start values.
    static cSfpVitals NeverRead("");
    if (pVitals == nullptr) pVitals = &NeverRead.MyVitals;
    json_t* pCage = json_object();
    if (pCage == nullptr) return nullptr;
    int Failed = json_object_set_new(pCage, "SfpTemp", MinMaxJson(&pVitals->TempC));
    Failed |= json_object_set_new(pCage, "SfpMillivolts", MinMaxJson(&pVitals->VoltmV));
    // The flags are reduced to one boolean: any set bit gives true, and which one it was is not
    // published.
    Failed |= json_object_set_new(pCage, "Warning", json_boolean(pVitals->WarnFlags != 0));
    Failed |= json_object_set_new(pCage, "Alarm", json_boolean(pVitals->AlarmFlags != 0));
    if (Failed) printf("%s:%u JSNHWM ERR: Adding one sfp.\n", HWM_SOURCE, __LINE__);
    return pCage;
}

json_t* BuildVitals() {
    json_t* pRoot = json_object();
    UNIT_ASSERT(nullptr != pRoot);
    json_t* pFans = json_object();
    UNIT_ASSERT(nullptr != pFans);
    int Failed = json_object_set_new(pFans, "LeftFan", FanJson(FanGetData(FAN_LEFT)));
    Failed |= json_object_set_new(pFans, "RightFan", FanJson(FanGetData(FAN_RIGHT)));
    if (Failed || json_object_set_new(pRoot, "Fans", pFans) != 0)
        printf("%s:%u JSNHWM ERR: Adding all fans.\n", HWM_SOURCE, __LINE__);

    json_t* pSfps = json_object();
    UNIT_ASSERT(nullptr != pSfps);
    // Indexed by cage number, so the order must follow SysSfpCages_e. The names are also the JSON
    // keys that receivers look up.
    static const char* const CageNames[SFP_NUM_CAGES] = {"SDI 1", "SDI 2", "MADI"};
    // Cleared so that a fan failure does not keep the cages out of the message.
    Failed = 0;
    for (int i = 0; i < SFP_NUM_CAGES; i++)
        Failed |=
            json_object_set_new(pSfps, CageNames[i], SfpJson(GetSfpVitalPtr(static_cast<SysSfpCages_e>(i))));
    if (Failed || json_object_set_new(pRoot, "SfpVitals", pSfps) != 0)
        printf("%s:%u JSNHWM ERR: Adding all sfps.\n", HWM_SOURCE, __LINE__);

    cFpgaMisc* pMisc = cFpgaMisc::GetInstance();
    json_t* pFpga = json_object();
    // Each step runs only if the one before it succeeded, so a null object is never filled and the
    // group is attached only with its temperature in it.
    if (pFpga == nullptr || json_object_set_new(pFpga, "DieTemp", MinMaxJson(&pMisc->DieTemp)) != 0 ||
        json_object_set_new(pRoot, "FPGAVitals", pFpga) != 0)
        printf("%s:%u JSNHWM ERR: Adding Fpga vitals.\n", HWM_SOURCE, __LINE__);
    return pRoot;
}

void PublishVitals() {
    if (pPubSock == nullptr) return;
    json_t* pRoot = BuildVitals();
    char* pText = json_dumps(pRoot, JSON_INDENT(4));
    // The dumped text is a separate allocation, so the tree can go before the null test and is
    // released on both paths.
    json_decref(pRoot);
    if (pText == nullptr) {
        printf("%s:%u JSNHWM ERR: Creating vital publish string.\n", HWM_SOURCE, __LINE__);
        return;
    }
    // A failed topic frame stops the payload from being sent on its own.
    if (zstr_sendm(pPubSock, Wire::HardwareManager::VitalsTopic) != 0 || zstr_send(pPubSock, pText) != 0)
        printf("%s:%u JSNHWM ERR: Sending Vital Message.\n", HWM_SOURCE, __LINE__);
    free(pText);
}

void VitalPublishCreate(const char* pAddress) {
    pPubSock = ZmqCreatePublisher();
    UNIT_ASSERT(__null != pPubSock);
    char Endpoint[TCP_SOCKET_STRING_SIZE + 16];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pAddress != nullptr ? pAddress : "",
                                       Wire::Ports::Vitals.pText);
    ZmqGuardInstall(pPubSock);
    const int Result = zsock_bind(pPubSock, "%s", Endpoint);
    // Only reported: the socket stays, and PublishVitals goes on building and sending without
    // receivers.
    if (Result < 0)
        printf("%s:%u JSNHWM ERR: Bind failed for vital socket %s with result %d.\n", HWM_SOURCE, __LINE__,
               Endpoint, Result);
}

// Also nulls the pointer, which turns later PublishVitals calls into no-ops.
void VitalPublishDestroy() { zsock_destroy(&pPubSock); }
