/*
 * Reads the average and peak levels of 16 channels from the FPGA and blanks those without a usable
 * reading. GetChannelAdjustedData drives a pass: GetRawData fetches and converts the levels into
 * MeterData, the phase bits are copied in, and AdjustChannels edits the record in place. If
 * routing is not normal or the transfer fails, the caller gets the constant ZeroData instead. The
 * mask of decoder-fed channels with signal goes out through the shared cMeterStates object.
 */
#include "FpgaMeters.h"

#include <Platform/UnitAssert.h>

#include <cmath>
#include <cstdio>

#include "ExitHandlers.h"
#include "FpgaPhase.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "UnitState.h"

cFpgaMeters* cFpgaMeters::pInstance = nullptr;
cFpgaPhase* cFpgaMeters::pFpgaPh = nullptr;
cMeterStates* cFpgaMeters::pMeterStates = nullptr;

// Levels are in hundredths of a dB, where 0 is full scale, so an empty record has to hold
// METER_NO_READING rather than zeros.
static constexpr MeterData_s MakeZeroData() {
    MeterData_s Data{};
    for (int i = 0; i < 16; i++) {
        Data.Peak[i] = METER_NO_READING;
        Data.Average[i] = METER_NO_READING;
    }
    Data.PhaseIndicator = 0;
    return Data;
}

const MeterData_s cFpgaMeters::ZeroData = MakeZeroData();

static constexpr uint8_t METER_SELECT_MAP = FpgaRegs::MeterSelect;
static constexpr uint8_t METER_DATA_MAP = FpgaRegs::MeterData;
static const uint8_t MeterConfig[6] = {0x03, 0xF0, 0x00, 0x1E, 0x00, 0x08};

// Quiet pairs carry no meaningful phase.
static constexpr int16_t PHASE_QUIET_LIMIT = -5000;
// A raw level of 0 or 1 converts to -9030 and stays below this limit; a raw level of 2 gives -8428
// and counts as signal.
static constexpr int16_t DOLBY_SIGNAL_LIMIT = -8999;

cFpgaMeters* cFpgaMeters::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaMeters();
        RegisterExitHandler(&cFpgaMeters::DeleteInstance);
    }
    return pInstance;
}

void cFpgaMeters::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaMeters::cFpgaMeters() : MeterData(ZeroData) {
    pFpgaPh = cFpgaPhase::GetInstance();
    pMeterStates = cMeterStates::GetInstance();
    UNIT_ASSERT(nullptr != pFpgaPh);
    UNIT_ASSERT(nullptr != pMeterStates);
}

void cFpgaMeters::Init() {
    for (uint8_t i = 0; i < 6; i++) {
        uint8_t Map = static_cast<uint8_t>(FpgaRegs::MeterConfig + i);
        if (pCore->WriteVerifyReg(Map, MeterConfig[i], FPGA_READ_FLAG)) {
            printf("FPGA_ERROR: Unable to set reg 0x%02x on FPGA\n", Map);
            // The first register that fails ends the loop and leaves the later ones unwritten.
            break;
        }
    }
    MeterData = ZeroData;
}

int16_t cFpgaMeters::ConvertLevel(uint16_t Raw) {
    float Linear = static_cast<float>(Raw == 0 ? 1 : Raw) / 32767.0f;
    float Db = 20.0f * log10f(Linear);
    return static_cast<int16_t>(std::trunc(static_cast<double>(Db) * 100.0));
}

bool cFpgaMeters::GetRawData() {
    // The 16 select writes and reads go out in one message, each in a
    // chip-select cycle of its own as if sent one by one.
    static cSpiMessage Message;
    const uint8_t* pBytes[16];
    Message.Clear();
    for (uint8_t i = 0; i < 16; i++) {
        const uint8_t Select[2] = {METER_SELECT_MAP, i};
        Message.AddWrite(Select, 2);
        pBytes[i] = Message.AddCommandRead(static_cast<uint8_t>(METER_DATA_MAP | FPGA_READ_FLAG), 4);
    }
    if (pCore->TransferMessage(&Message)) return true;
    // Each reply holds two big-endian words, average first: 40 00 7F FF gives an average of 16384,
    // stored as -602, and a peak of 32767, stored as 0.
    for (uint8_t i = 0; i < 16; i++) {
        const uint8_t* Bytes = pBytes[i];
        MeterData.Average[i] = ConvertLevel(static_cast<uint16_t>(Bytes[0] << 8 | Bytes[1]));
        MeterData.Peak[i] = ConvertLevel(static_cast<uint16_t>(Bytes[2] << 8 | Bytes[3]));
    }
    return false;
}

uint32_t cFpgaMeters::AdjustChannels(MeterData_s* pData, const bool Valid[16], uint32_t DolbyChannels) {
    uint32_t ValidDolby = 0;
    for (int i = 0; i < 16; i++) {
        if (!Valid[i]) {
            pData->Peak[i] = METER_NO_READING;
            pData->Average[i] = METER_NO_READING;
        }
        // The even channel decides for its pair: channels 4 and 5 share phase bit 2.
        if ((i % 2) == 0) {
            // The partner's level is taken before it is blanked.
            if (!Valid[i] || pData->Average[i] < PHASE_QUIET_LIMIT ||
                pData->Average[i + 1] < PHASE_QUIET_LIMIT)
                pData->PhaseIndicator &= ~(1u << (i / 2));
        }
        // Invalid channels were set to -9900 above, so they cannot reach the limit and stay out of
        // the mask.
        if (DolbyChannels != 0 && (DolbyChannels & (1u << i)) && pData->Average[i] >= DOLBY_SIGNAL_LIMIT)
            ValidDolby |= 1u << i;
    }
    return ValidDolby;
}

const MeterData_s* cFpgaMeters::GetChannelAdjustedData() {
    // While routing is not normal the || skips the transfer altogether.
    if (!RoutingIsNormal() || GetRawData()) {
        pMeterStates->mlValidDolbyData = 0;
        return &ZeroData;
    }
    // Reloaded on each pass because AdjustChannels clears bits in this copy.
    MeterData.PhaseIndicator = pFpgaPh->mlPiLed;
    cMixChanSet* pMcs = cMixChanSet::GetInstance();
    bool Valid[16];
    for (uint8_t i = 0; i < 16; i++) Valid[i] = pMcs->MeterDataIsValid(i);
    pMeterStates->mlValidDolbyData = AdjustChannels(&MeterData, Valid, pMeterStates->mlDolbyChannels);
    // Points at the member itself, which the next successful pass overwrites.
    return &MeterData;
}
