#pragma once
// One fan: its temperature monitor and PWM controller on I2C, programmed once
// with a temperature profile and read once a second.

#include <cstdint>

#include "I2cDevice.h"
#include "MinMaxCur.h"

enum Fans_e : uint8_t {
    FAN_LEFT = 0,
    FAN_RIGHT = 1,
    NUM_FANS = 2,
};

// The chip's mode field (register 0x00 bits 6..5).
enum FanControlMode_e : uint8_t {
    FCM_Manual = 0,
    FCM_Speed_Control = 1,
    FCM_Temp_Control_Remote = 2,
    FCM_Temp_Control_Max = 3,
    FCM_INVALID = 4,
    FCM_Shift = 5,
    FCM_MASK = 96,
    FCM_DEFAULT = 3,
};

enum FanSlope_e : uint8_t {
    FS_13_Percent = 0,
    FS_6_Percent = 1,
    FS_3_Percent = 2,
    FS_2_Percent = 3,
    FS_1_Percent = 4,
    FS_NUM_SLOPES = 5,
};

enum FanUpdateRate_e : uint8_t {
    FUR_16SecsPerUpdate = 0,
    FUR_8SecsPerUpdate,
    FUR_4SecsPerUpdate,
    FUR_2SecsPerUpdate,
    FUR_1SecPerUpdate = 4,
    FUR_2UpdatesPerSec,
    FUR_4UpdatesPerSec,
    FUR_8UpdatesPerSec = 7,
    FUR_NUM_UPDATE_RATES = 8,
};

enum FanDcyAdjustThreshold_e : uint8_t { FDAT_1 = 0, FDAT_2, FDAT_3, FDAT_4 = 3, FDAT_NUM_THRESHOLDS = 4 };
enum FanAdjustmentStep_e : uint8_t { FAS_1 = 0, FAS_2 = 1, FAS_4 = 2, FAS_8 = 3, FAS_NUM_THRESHOLDS = 4 };

struct FanTempProfile_s {
    uint8_t LowC;  // the ramp starts here
    FanSlope_e Slope;
};

struct ControlProfile_s {
    FanTempProfile_s IntProf;
    FanTempProfile_s ExtProf;
    FanUpdateRate_e UpdateRate;
    FanDcyAdjustThreshold_e AdjustThreshold;
    FanAdjustmentStep_e AdjustStep;
    uint8_t PassiveThresholdC;
    uint8_t DcyMin;  // percent
};

struct FanData_s {
    cMinMaxCur TempInt;
    cMinMaxCur TempExt;
    cMinMaxCur Dcy;
    cMinMaxCur Rpm;
    bool Stalled;
};

// Duty-cycle rise per degree of each slope code, in percent.
extern const float FanSlopeLut[FS_NUM_SLOPES];
constexpr float DutyCycleFactorPercent = 0.392f;
constexpr uint32_t RpmConstant = 6000000;

// Register values and readings, kept apart from the bus for the tests.
uint8_t FanProfileRegister(const FanTempProfile_s* pProfile);
uint8_t FanDcyUpdateRegister(const ControlProfile_s* pProfile);
// Percent (at most 100) to the duty-cycle register.
uint8_t FanDutyRegisterFromPercent(uint8_t Percent);
int FanPercentFromDutyRegister(uint8_t Register);
// Speed of a tachometer count (not 0): below 100 rpm counts as 0, and a
// count too small for 16 bits gives the largest speed, not a wrapped one.
uint16_t FanRpmFromCount(uint16_t Count);
bool FanIsStalled(int DcyPercent, int Rpm);
// What a fan shows before its first reading.
void FanDataSetStartValues(FanData_s* pData);

class cFan : public cI2cDevice {
public:
    cFan(uint8_t NewAddress, eBusNames NewBus, const char* pName);

    bool Init();
    void UpdateFanData();
    bool SetProfile(const ControlProfile_s* pProfile);
    void PrintProfile();
    bool SetDutyCycle(uint8_t Percent);
    bool SetControlModeDefault();
    bool SetFanControlMode(FanControlMode_e Mode);

    FanData_s FanData;
    bool InitOk;
    bool IsPresent;
    const char* pMyName;
    FanControlMode_e FanControlMode;

private:
    // What a sensor last reported, so a lasting fault prints once.
    enum SensorState_e : uint8_t { SENSOR_OK, SENSOR_BAD, SENSOR_OUT_OF_RANGE };

    bool CheckChipInfo();
    bool InitRegs();
    bool SetDcyUpdateParams(const ControlProfile_s* pProfile);
    void UpdateTemps();
    void UpdateDutyCycle();
    void UpdateRpm();
    void PrintTempWarnings(const cMinMaxCur* pTracker, const char* pLabel, SensorState_e* pState);
    void PrintTempProfile(const char* pLabel, uint8_t Register);

    SensorState_e IntState;
    SensorState_e ExtState;
    bool StallReported;
};
