/*
 * Owns the left and right fan objects and passes each request on to both. FanInit creates and
 * programs them, FanUpdate polls them, and FanDelete removes them. Before FanInit and after
 * FanDelete the pointers are null, so updates and settings are skipped and FanGetData shows start
 * values.
 */
#include "Fans.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

static const FanTempProfile_s TempProfileLeftInt = {36, FS_3_Percent};
static const FanTempProfile_s TempProfileLeftExt = {48, FS_3_Percent};
// From the 25 percent minimum this slope reaches full duty about 12 degrees above its start, near
// 64 C; the left fan's gentler slope takes about 24 degrees.
static const FanTempProfile_s TempProfileRightInt = {52, FS_6_Percent};
static const FanTempProfile_s TempProfileRightExt = {52, FS_6_Percent};

// The last two numbers of each row are the passive threshold in degrees C and the minimum duty in
// percent.
const ControlProfile_s FanProfile[NUM_FANS] = {
    {TempProfileLeftInt, TempProfileLeftExt, FUR_1SecPerUpdate, FDAT_4, FAS_2, 15, 25},
    {TempProfileRightInt, TempProfileRightExt, FUR_1SecPerUpdate, FDAT_4, FAS_2, 15, 25},
};

// The controllers need this long after power-up before they take a profile.
static constexpr useconds_t FAN_SETTLE_US = 15u * 1000u * 1000u;

static cFan* pLeftFan = nullptr;
static cFan* pRightFan = nullptr;

void FanInit() {
    // Blocks the caller for the full 15 seconds.
    Platform::Usleep(FAN_SETTLE_US);
    // Lets FanInit run again without leaking the earlier pair.
    FanDelete();
    pLeftFan = new cFan(0x18, I2C_BUS_1, "Left Fan");
    pRightFan = new cFan(0x19, I2C_BUS_1, "Right Fan");
    UNIT_ASSERT(nullptr != pLeftFan);
    UNIT_ASSERT(nullptr != pRightFan);
    pLeftFan->Init();
    pRightFan->Init();
    pLeftFan->SetProfile(&FanProfile[FAN_LEFT]);
    pRightFan->SetProfile(&FanProfile[FAN_RIGHT]);
    pLeftFan->PrintProfile();
    pRightFan->PrintProfile();
}

void FanUpdate() {
    if (pLeftFan != nullptr) pLeftFan->UpdateFanData();
    if (pRightFan != nullptr) pRightFan->UpdateFanData();
}

void FanDelete() {
    delete pLeftFan;
    delete pRightFan;
    pLeftFan = nullptr;
    pRightFan = nullptr;
}

void FanSetDutyCycle(uint8_t Percent) {
    if (pLeftFan != nullptr) pLeftFan->SetDutyCycle(Percent);
    if (pRightFan != nullptr) pRightFan->SetDutyCycle(Percent);
}

void SetControlModeDefault() {
    if (pLeftFan != nullptr) pLeftFan->SetControlModeDefault();
    if (pRightFan != nullptr) pRightFan->SetControlModeDefault();
}

const FanData_s* FanGetData(Fans_e Fan) {
    // Before the fans exist the vitals show what a fan that was never read shows.
    static FanData_s NeverRead;
    cFan* pFan = Fan == FAN_LEFT ? pLeftFan : pRightFan;
    if (pFan != nullptr) return &pFan->FanData;
    // Filled again on each such call, so the shared fallback never carries old values. A pointer
    // to a real fan's data is valid until FanDelete.
    FanDataSetStartValues(&NeverRead);
    return &NeverRead;
}
