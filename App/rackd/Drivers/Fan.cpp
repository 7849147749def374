/*
 * Programs one fan controller over I2C and turns its registers into temperatures, duty cycle,
 * speed and a stall flag. Init checks the chip and writes the start-up table, SetProfile then puts
 * the fan's own curve over it, and UpdateFanData polls the readings into FanData. The bool methods
 * that access the chip return true on failure. Free functions hold the conversions between
 * physical units and register values.
 */
#include "Fan.h"

#include <cmath>
#include <cstdio>

const float FanSlopeLut[FS_NUM_SLOPES] = {12.55f, 6.27f, 3.14f, 1.57f, 0.78f};

// Start-up registers {register, value, mask}, written in this order; the last
// row sets the mode to automatic control from the hotter sensor.
static const RwRegister_s FcRegs[] = {
    {0x01, 0x3F, 0xFF}, {0x04, 0x80, 0xF0}, {0x1C, 0x2C, 0x3F}, {0x20, 0x18, 0xBF}, {0x24, 0x0C, 0xFF},
    {0x25, 0x0C, 0xFF}, {0x23, 0xD2, 0xFF}, {0x3F, 0x00, 0x80}, {0x00, 0x69, 0xFF},
};

static constexpr uint8_t FAN_REG_MODE = 0x00;
static constexpr uint8_t FAN_REG_TACH_LOW = 0x08;
// The external sensor is read from the register after this one, just as the high tachometer byte
// follows the low one.
static constexpr uint8_t FAN_REG_TEMP_INT = 0x0A;
static constexpr uint8_t FAN_REG_PASSIVE = 0x1C;
static constexpr uint8_t FAN_REG_DCY_MIN = 0x21;
static constexpr uint8_t FAN_REG_DCY = 0x22;
static constexpr uint8_t FAN_REG_DCY_UPDATE = 0x23;
static constexpr uint8_t FAN_REG_PROFILE_INT = 0x24;
static constexpr uint8_t FAN_REG_PROFILE_EXT = 0x25;
static constexpr uint8_t FAN_REG_DEVICE_ID = 0x3D;
static constexpr uint8_t FAN_DEVICE_ID = 0x21;
static constexpr uint8_t FAN_COMPANY_ID = 0x49;
static constexpr int8_t FAN_BAD_SENSOR = -128;
static constexpr int FAN_STALL_DCY = 24;
static constexpr int FAN_STALL_RPM = 750;
static constexpr uint16_t FAN_MIN_RPM = 100;

// The start temperature goes into bits 7..3 in steps of 4 degrees, the slope code into bits 2..0.
// For 36 C and FS_3_Percent: 36 / 4 = 9, shifted to 0x48, plus 2 gives 0x4A. A temperature between
// steps rounds down.
uint8_t FanProfileRegister(const FanTempProfile_s* pProfile) {
    return static_cast<uint8_t>(((pProfile->LowC / 4) << 3) | (pProfile->Slope & 0x07));
}

// Bit 7 is set in each result, then come step (6..5), rate (4..2) and threshold (1..0). FAS_2,
// FUR_1SecPerUpdate and FDAT_4 give 0x80 + 0x20 + 0x10 + 0x03 = 0xB3.
uint8_t FanDcyUpdateRegister(const ControlProfile_s* pProfile) {
    return static_cast<uint8_t>(0x80 | (pProfile->AdjustStep & 3) << 5 | (pProfile->UpdateRate & 7) << 2 |
                                (pProfile->AdjustThreshold & 3));
}

uint8_t FanDutyRegisterFromPercent(uint8_t Percent) {
    const float Steps = static_cast<float>(Percent) / DutyCycleFactorPercent;
    // 100 percent gives 255.1 steps and is held at 255, since a larger value would not fit the
    // byte; 50 percent gives 127.55 and is cut to 127.
    return Steps >= 255.0f ? 255 : static_cast<uint8_t>(Steps);
}

int FanPercentFromDutyRegister(uint8_t Register) {
    // Rounding makes up for the cut made when writing: register 127 is 49.8 and reads back as 50
    // percent.
    return static_cast<int>(std::lround(Register * DutyCycleFactorPercent));
}

uint16_t FanRpmFromCount(uint16_t Count) {
    if (Count == 0) return 0;
    // A count of 6000 is 1000 rpm. Count 91 would be 65934 rpm and is capped at 0xFFFF, while
    // count 60001 comes to 99 rpm and is shown as 0.
    const uint32_t Rpm = RpmConstant / Count;
    if (Rpm > 0xFFFF) return 0xFFFF;
    return Rpm < FAN_MIN_RPM ? 0 : static_cast<uint16_t>(Rpm);
}

// Low speed counts as a stall only when the duty cycle should turn the fan: 25 percent at 700 rpm
// is one, 24 percent at 0 rpm is not.
bool FanIsStalled(int DcyPercent, int Rpm) { return DcyPercent > FAN_STALL_DCY && Rpm < FAN_STALL_RPM; }

void FanDataSetStartValues(FanData_s* pData) {
    // A minimum above the maximum lets the first reading set both.
    pData->TempInt.Reset(70, 0, 10);
    pData->TempInt.SetLimits(10, 70);
    pData->TempExt.Reset(70, 0, 10);
    pData->TempExt.SetLimits(10, 70);
    pData->Rpm.Reset(13000, 0, 0);
    pData->Dcy.Reset(100, 50, 0);
    pData->Stalled = false;
}

cFan::cFan(uint8_t NewAddress, eBusNames NewBus, const char* pName)
    : cI2cDevice(NewAddress, NewBus, pName),
      InitOk(false),
      IsPresent(false),
      pMyName(pName),
      FanControlMode(FCM_INVALID),
      IntState(SENSOR_OK),
      ExtState(SENSOR_OK),
      StallReported(false) {
    FanDataSetStartValues(&FanData);
}

// InitOk stays false for a missing or failing chip, and UpdateFanData then does nothing, so
// FanData keeps its start values.
bool cFan::Init() {
    IsPresent = DeviceExists();
    if (!IsPresent) {
        printf("FAN WARN  : %s could not be found on the I2c bus.\n", pMyName);
        InitOk = false;
        return true;
    }
    const bool ChipFailed = CheckChipInfo();
    // The registers are written even when the ID check failed; either failure clears InitOk.
    const bool RegsFailed = InitRegs();
    InitOk = !ChipFailed && !RegsFailed;
    return !InitOk;
}

bool cFan::CheckChipInfo() {
    uint8_t Ids[2] = {0, 0};
    // Two bytes starting at the device ID register: Ids[0] is the device ID, Ids[1] the company ID
    // from the next register.
    if (ReadRegs(FAN_REG_DEVICE_ID, Ids, 2, true)) {
        printf("FAN WARN  : ID registers could not be read for %s.\n", pMyName);
        return true;
    }
    bool Failed = false;
    if (Ids[1] != FAN_COMPANY_ID) {
        printf("FAN WARN  : %s has wrong Company ID: 0x%02x\n", pMyName, Ids[1]);
        Failed = true;
    }
    if (Ids[0] != FAN_DEVICE_ID) {
        printf("FAN WARN  : %s has wrong Device ID: 0x%02x\n", pMyName, Ids[0]);
        Failed = true;
    }
    return Failed;
}

bool cFan::InitRegs() {
    bool Failed = false;
    // The |= form does not stop at a failure, so the remaining rows are still written.
    for (const RwRegister_s& Row : FcRegs) Failed |= WriteReadCompare(&Row, true);
    // Matches the table's last row: 0x69 masked with 0x60 and shifted down by 5 is mode 3.
    FanControlMode = FCM_DEFAULT;
    return Failed;
}

bool cFan::SetDcyUpdateParams(const ControlProfile_s* pProfile) {
    const RwRegister_s Reg = {FAN_REG_DCY_UPDATE, FanDcyUpdateRegister(pProfile), 0xFF};
    return WriteReadCompare(&Reg, true);
}

// Call it after Init, whose table writes some of the same registers (0x1C and 0x23 to 0x25) and
// would replace the profile. A minimum duty of 25 percent becomes register value 63.
bool cFan::SetProfile(const ControlProfile_s* pProfile) {
    const RwRegister_s Rows[] = {
        {FAN_REG_PROFILE_INT, FanProfileRegister(&pProfile->IntProf), 0xFF},
        {FAN_REG_PROFILE_EXT, FanProfileRegister(&pProfile->ExtProf), 0xFF},
        {FAN_REG_DCY_MIN, static_cast<uint8_t>(pProfile->DcyMin / DutyCycleFactorPercent), 0xFF},
        {FAN_REG_PASSIVE, pProfile->PassiveThresholdC, 0x3F},
    };
    bool Failed = false;
    for (const RwRegister_s& Row : Rows) Failed |= WriteReadCompare(&Row, true);
    Failed |= SetDcyUpdateParams(pProfile);
    if (Failed) printf("HWM ERR   : Fan Profile Write error.\n");
    return Failed;
}

void cFan::PrintTempProfile(const char* pLabel, uint8_t Register) {
    uint8_t Value = 0;
    uint8_t DcyMin = 0;
    if (ReadRegs(Register, &Value, 1, true) || ReadRegs(FAN_REG_DCY_MIN, &DcyMin, 1, true)) {
        printf("HWM ERR   : Unable to read temp profile.\n");
        return;
    }
    uint8_t SlopeCode = Value & 0x07;
    // The field has three bits but the slope table five entries, so codes 5 to 7 must not reach
    // the lookup.
    if (SlopeCode >= FS_NUM_SLOPES) {
        printf("HWM ERR   : Slope out of range: %d.\n", SlopeCode);
        SlopeCode = 0;
    }
    const float Slope = FanSlopeLut[SlopeCode];
    const int MinC = (Value >> 3) * 4;
    const float MinDcy = DcyMin * DutyCycleFactorPercent;
    printf(" - %s Temp Profile: \n", pLabel);
    // The ramp ends where the duty reaches 100 percent. Register 0x4A with a minimum of 24.7
    // percent starts at 36 C and ends at 36 + 75.3 / 3.14, about 60 C.
    printf(" - Min temp: %3d C  Max Temp: %3.0f C  ", MinC, MinC + (100.0f - MinDcy) / Slope);
    printf("Dcy Min: %3.0f%%  Slope: %5.2f\n", MinDcy, Slope);
}

void cFan::PrintProfile() {
    printf("\n %s Profile:\n", Name);
    PrintTempProfile("Int", FAN_REG_PROFILE_INT);
    PrintTempProfile("Ext", FAN_REG_PROFILE_EXT);
    uint8_t Ramp = 0;
    uint8_t Passive = 0;
    if (!ReadRegs(FAN_REG_DCY_UPDATE, &Ramp, 1, true) && !ReadRegs(FAN_REG_PASSIVE, &Passive, 1, true)) {
        printf(" - DCY Ramping Register: 0x%02x\n", Ramp);
        printf(" - Passive temp threshold: %3d\n", Passive);
    }
}

void cFan::UpdateFanData() {
    if (!InitOk) return;
    UpdateTemps();
    // Must come before UpdateRpm, which judges a stall from the duty cycle stored here.
    UpdateDutyCycle();
    UpdateRpm();
}

void cFan::PrintTempWarnings(const cMinMaxCur* pTracker, const char* pLabel, SensorState_e* pState) {
    SensorState_e Now = SENSOR_OK;
    // Tested before the range, because -128 also lies outside the 10 to 70 degree limits and would
    // otherwise not be told as a bad sensor.
    if (pTracker->Cur == FAN_BAD_SENSOR)
        Now = SENSOR_BAD;
    else if (pTracker->OutOfRange)
        Now = SENSOR_OUT_OF_RANGE;
    if (Now == *pState) return;
    // A lasting condition is told when it starts and when it ends.
    if (Now == SENSOR_BAD)
        printf("FAN WARN  : Bad %s sensor reported (%d) for %s.\n", pLabel, pTracker->Cur, pMyName);
    else if (Now == SENSOR_OUT_OF_RANGE)
        printf("FAN WARN  : %d degress C %s is out of range for %s.\n", pTracker->Cur, pLabel, pMyName);
    else
        printf("FAN WARN  : %d degrees C %s is back in range for %s.\n", pTracker->Cur, pLabel, pMyName);
    *pState = Now;
}

void cFan::UpdateTemps() {
    uint8_t Temps[2] = {0, 0};
    // Both readings must succeed before either tracker is updated; after a failure both keep their
    // last values.
    if (ReadRegs(FAN_REG_TEMP_INT, &Temps[0], 1, true) || ReadRegs(FAN_REG_TEMP_INT + 1, &Temps[1], 1, true))
        return;
    // The register is a signed byte: 0xF6 is -10 C and 0x80 is -128, the bad-sensor mark.
    FanData.TempInt.Update(static_cast<int8_t>(Temps[0]));
    FanData.TempExt.Update(static_cast<int8_t>(Temps[1]));
    PrintTempWarnings(&FanData.TempInt, "internal", &IntState);
    PrintTempWarnings(&FanData.TempExt, "external", &ExtState);
}

void cFan::UpdateDutyCycle() {
    uint8_t Value = 0;
    if (ReadRegs(FAN_REG_DCY, &Value, 1, true)) return;
    FanData.Dcy.Update(FanPercentFromDutyRegister(Value));
}

void cFan::UpdateRpm() {
    uint8_t Count[2] = {0, 0};
    if (ReadRegs(FAN_REG_TACH_LOW, &Count[0], 1, true) || ReadRegs(FAN_REG_TACH_LOW + 1, &Count[1], 1, true))
        return;
    const uint16_t Value = static_cast<uint16_t>(Count[1] << 8 | Count[0]);
    // A count of 0 gives no speed, so the last speed and stall state stay.
    if (Value == 0) return;
    FanData.Rpm.Update(FanRpmFromCount(Value));
    FanData.Stalled = FanIsStalled(FanData.Dcy.Cur, FanData.Rpm.Cur);
    // Prints on a change of state, so a lasting stall is told once and its end once.
    if (FanData.Stalled != StallReported) {
        if (FanData.Stalled)
            printf("FAN WARN  : %s has stalled (%d%% duty cycle, %d rpm).\n", pMyName, FanData.Dcy.Cur,
                   FanData.Rpm.Cur);
        else
            printf("FAN WARN  : %s turns again (%d rpm).\n", pMyName, FanData.Rpm.Cur);
        StallReported = FanData.Stalled;
    }
}

bool cFan::SetFanControlMode(FanControlMode_e Mode) {
    if (Mode == FanControlMode) return false;
    FanControlMode = Mode;
    // The mode is shifted into bits 6..5 and the mask names just these: FCM_DEFAULT gives 0x60,
    // FCM_Manual 0x00.
    const RwRegister_s Reg = {FAN_REG_MODE, static_cast<uint8_t>(Mode << FCM_Shift), FCM_MASK};
    return WriteReadCompare(&Reg, true);
}

bool cFan::SetControlModeDefault() {
    if (FanControlMode == FCM_DEFAULT) return false;
    return SetFanControlMode(static_cast<FanControlMode_e>(FCM_DEFAULT));
}

bool cFan::SetDutyCycle(uint8_t Percent) {
    bool Failed = false;
    // Manual mode comes before the duty write, because under automatic control the chip sets the
    // duty itself. SetControlModeDefault hands control back.
    if (FanControlMode != FCM_Manual) Failed |= SetFanControlMode(FCM_Manual);
    const RwRegister_s Reg = {FAN_REG_DCY, FanDutyRegisterFromPercent(Percent), 0xFF};
    Failed |= WriteOneReg(&Reg, true);
    return Failed;
}
