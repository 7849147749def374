/*
 * Keeps the 16 channel selects in memory and copies them to the FPGA on request. Init and
 * ChannelSelectSet touch only the array; ChannelSelectsWrite must follow for a change to reach the
 * hardware. The selects sit behind an address and a data register, so each takes two writes.
 * InputIsLocked reads the lock bit directly.
 */
#include "FpgaAoip.h"

#include <cstdio>

#include "Contracts/FpgaRegs.h"
#include "ExitHandlers.h"

cFpgaAoip* cFpgaAoip::pInstance = nullptr;

static constexpr uint8_t AOIP_GROUP_ADDRESS = FpgaRegs::AoipGroupAddress;
static constexpr uint8_t AOIP_GROUP_DATA = FpgaRegs::AoipGroupData;
static constexpr uint8_t AOIP_STATUS_MAP = FpgaRegs::AudioControl;
static constexpr uint8_t AOIP_LOCKED_BIT = 0x08;

cFpgaAoip* cFpgaAoip::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaAoip();
        RegisterExitHandler(&cFpgaAoip::DeleteInstance);
    }
    return pInstance;
}

void cFpgaAoip::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaAoip::cFpgaAoip() : ChannelSelects{} {}

void cFpgaAoip::Init() {
    // The card counts its channels from 1.
    for (uint8_t n = 0; n < 16; n++) ChannelSelects[n] = static_cast<uint8_t>(n + 1);
}

// False means there is nothing new to write: the value was already set, or the index was refused.
bool cFpgaAoip::ChannelSelectSet(uint8_t Index, uint8_t Channel) {
    if (Index >= 16) {
        printf("FPGA_ERROR: AOIP select index %u out of range.\n", Index);
        return false;
    }
    if (ChannelSelects[Index] == Channel) return false;
    ChannelSelects[Index] = Channel;
    return true;
}

// Returns true on failure. All 16 selects are sent each time, and one failed slot does not stop
// the others.
bool cFpgaAoip::ChannelSelectsWrite() {
    bool AddressFailed = false;
    bool DataFailed = false;
    for (uint8_t n = 0; n < 16; n++) {
        if (pCore->WriteVerifyReg(AOIP_GROUP_ADDRESS, n, FPGA_READ_FLAG)) {
            // The data would land in the slot addressed before.
            AddressFailed = true;
            continue;
        }
        DataFailed |= pCore->WriteVerifyReg(AOIP_GROUP_DATA, ChannelSelects[n], FPGA_READ_FLAG);
    }
    // Static, so it remembers the last result between calls and a lasting failure prints its lines
    // once.
    static cFpgaFaultReport Report("FPGA_ERROR: FPGA: AOIP channel selects written again.");
    if (Report.Starts(AddressFailed || DataFailed)) {
        if (AddressFailed) printf("FPGA_ERROR: FPGA: Unable to write extended register group address.\n");
        if (DataFailed) printf("FPGA_ERROR: FPGA: Unable to write index register group data.\n");
    }
    return AddressFailed || DataFailed;
}

bool cFpgaAoip::InputIsLocked() {
    uint8_t Status = 0;
    // A failed read counts as not locked.
    if (pCore->ReadReg(AOIP_STATUS_MAP, &Status, FPGA_READ_FLAG)) return false;
    return (Status & AOIP_LOCKED_BIT) != 0;
}
