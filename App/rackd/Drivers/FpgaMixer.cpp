/*
 * Turns volumes, trims and reference levels into 16-bit gain coefficients and writes them to the
 * FPGA byte by byte, along with channel and speaker delays. ConvertDbToCoeff is the common
 * conversion step. Master volume changes are ramped from the last stored volume, while trims and
 * delays go through an index register followed by a data register. VersionMute, set from outside,
 * forces each trim written afterwards to 0.
 */
#include "FpgaMixer.h"

#include <cmath>
#include <cstdio>

#include "Contracts/FpgaRegs.h"
#include "ExitHandlers.h"

static constexpr uint8_t FPGA_REG_DELAY_MAP = FpgaRegs::DelayMap;
static constexpr uint8_t FPGA_REG_DELAY_DATA = FpgaRegs::DelayData;
static constexpr uint8_t FPGA_REG_TRIM_MAP = FpgaRegs::TrimMap;
static constexpr uint8_t FPGA_REG_TRIM_DATA = FpgaRegs::TrimData;
static constexpr uint8_t FPGA_REG_REF_LEVEL_MSB = FpgaRegs::ReferenceLevel;
static constexpr uint8_t FPGA_REG_REF_LEVEL_LSB = FpgaRegs::ReferenceLevel + 1;
static constexpr uint8_t FPGA_REG_MASTER_LEFT_MSB = FpgaRegs::MasterLeft;
static constexpr uint8_t FPGA_REG_MASTER_LEFT_LSB = FpgaRegs::MasterLeft + 1;
static constexpr uint8_t FPGA_REG_MASTER_RIGHT_MSB = FpgaRegs::MasterRight;
static constexpr uint8_t FPGA_REG_MASTER_RIGHT_LSB = FpgaRegs::MasterRight + 1;
static constexpr uint8_t SPEAKER_DELAY_INDEX = 16;
static constexpr uint8_t SPEAKER_DELAY_MAX = 170;
static constexpr int RAMP_STEP = 25;

cFpgaMixer* cFpgaMixer::pInstance = nullptr;

// 255 gives 0 dB and 1 gives about -69.7 dB. Zero is placed at -71 dB, under the -70 dB cut-off of
// ConvertDbToCoeff, so without output trim it becomes coefficient 0.
float MasterVolumeToDb(uint8_t Volume) {
    if (Volume == 0) return -71.0f;
    return static_cast<float>((static_cast<double>(Volume) - 255.0) * 70.0 / 255.0);
}

cFpgaMixer* cFpgaMixer::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaMixer();
        RegisterExitHandler(&cFpgaMixer::DeleteInstance);
    }
    return pInstance;
}

void cFpgaMixer::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaMixer::cFpgaMixer() : VersionMute(false), MasterVolume(1), OutputTrimDb(0), RampStepSize(RAMP_STEP) {}

cFpgaMixer::~cFpgaMixer() {
    MasterVolume = 1;
    VersionMute = false;
    if (pCore != nullptr) WriteSpeakerDelay(0);
}

bool cFpgaMixer::WritePlain(uint8_t Map, uint8_t Value) {
    const RwRegister_s Reg = {Map, Value, 0xFF};
    return pCore->WriteReg(&Reg);
}

// Amplitude scale: 0 dB gives GAIN_UNITY, -20 dB a tenth of it, with the fraction cut off. Below
// -70 dB the result is 0, above 12 dB a fixed 65225.
uint16_t cFpgaMixer::ConvertDbToCoeff(double Db) {
    if (Db < -70.0) return 0;
    if (Db > 12.0) return 65225;
    double Coeff = GAIN_UNITY * std::pow(10.0, Db / 20.0);
    if (Coeff < 0.0) return 0;
    if (Coeff > 65535.0) return 65535;
    return static_cast<uint16_t>(Coeff);
}

// Moves in steps of 25 and returns when the target is reached: from 100 to 160 it writes 125, 150
// and 160. With Force and an unchanged volume, start and target are equal, and the loop body still
// writes the value once.
void cFpgaMixer::WriteMasterVolume(uint8_t Volume, bool Force) {
    if (!Force && Volume == MasterVolume) return;
    int Current = ConvertDbToCoeff(static_cast<double>(MasterVolumeToDb(MasterVolume)) + OutputTrimDb);
    const int Target = ConvertDbToCoeff(static_cast<double>(MasterVolumeToDb(Volume)) + OutputTrimDb);
    do {
        const int Distance = Target - Current;
        if (Distance <= (RAMP_STEP - 1) && Distance >= -(RAMP_STEP - 1))
            Current = Target;
        else
            Current += Distance > 0 ? RAMP_STEP : -RAMP_STEP;
        const uint8_t Msb = static_cast<uint8_t>(Current >> 8);
        const uint8_t Lsb = static_cast<uint8_t>(Current & 0xFF);
        WritePlain(FPGA_REG_MASTER_LEFT_MSB, Msb);
        WritePlain(FPGA_REG_MASTER_LEFT_LSB, Lsb);
        WritePlain(FPGA_REG_MASTER_RIGHT_MSB, Msb);
        WritePlain(FPGA_REG_MASTER_RIGHT_LSB, Lsb);
    } while (Current != Target);
    MasterVolume = Volume;
}

bool cFpgaMixer::WriteChannelTrim(uint8_t Channel, float Db) {
    if (Channel > 15) {
        printf("FPGA_ERROR: Channel index out of bounds in write channel trim: %d\n", Channel);
        return false;
    }
    uint16_t Coefficient = 0;
    // Trims below -60 dB are sent as 0, 10 dB earlier than the cut-off in ConvertDbToCoeff.
    if (!(Db < -60.0f) && !VersionMute) Coefficient = ConvertDbToCoeff(Db);
    return WriteChannelCoefficient(Coefficient, Channel);
}

// Each coefficient takes two index positions, high byte first: channel 3 uses 6 and 7. The index
// must be written before its data byte, so the order of the four writes matters.
bool cFpgaMixer::WriteChannelCoefficient(uint16_t Coefficient, uint8_t Channel) {
    bool Failed = WritePlain(FPGA_REG_TRIM_MAP, static_cast<uint8_t>(2 * Channel));
    Failed |= WritePlain(FPGA_REG_TRIM_DATA, static_cast<uint8_t>(Coefficient >> 8));
    Failed |= WritePlain(FPGA_REG_TRIM_MAP, static_cast<uint8_t>(2 * Channel + 1));
    Failed |= WritePlain(FPGA_REG_TRIM_DATA, static_cast<uint8_t>(Coefficient & 0xFF));
    return Failed;
}

bool cFpgaMixer::WriteChannelDelay(uint8_t Channel, uint8_t DelayMs) {
    if (Channel > 15) {
        printf("FPGA_ERROR: Channel index out of bounds in write delay: %d\n", Channel);
        return false;
    }
    bool Failed = WritePlain(FPGA_REG_DELAY_MAP, Channel);
    Failed |= WritePlain(FPGA_REG_DELAY_DATA, DelayMs);
    return Failed;
}

// Index 16 follows the sixteen channel delays; a Delay of 200 is sent as 170.
void cFpgaMixer::WriteSpeakerDelay(uint8_t Delay) {
    WritePlain(FPGA_REG_DELAY_MAP, SPEAKER_DELAY_INDEX);
    WritePlain(FPGA_REG_DELAY_DATA, Delay > SPEAKER_DELAY_MAX ? SPEAKER_DELAY_MAX : Delay);
}

void cFpgaMixer::SetRefLevel(int8_t Analog, int8_t Digital) {
    // Analog 4 and Digital -20 give 5.4 dB; raising Analog lowers the gain, raising Digital lifts
    // it.
    const double Db = (9.4 - Analog) + (Digital + 20.0);
    const uint16_t Coefficient = Db < -70.0 ? 0 : ConvertDbToCoeff(Db);
    pCore->WriteVerifyReg(FPGA_REG_REF_LEVEL_MSB, static_cast<uint8_t>(Coefficient >> 8), FPGA_READ_FLAG);
    pCore->WriteVerifyReg(FPGA_REG_REF_LEVEL_LSB, static_cast<uint8_t>(Coefficient & 0xFF), FPGA_READ_FLAG);
}

void cFpgaMixer::Init() {
    // Must differ from 0, or WriteMasterVolume would see no change and skip the write.
    MasterVolume = 1;
    WriteMasterVolume(0, false);
}
