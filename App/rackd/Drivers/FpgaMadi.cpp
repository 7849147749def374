/*
 * Keeps the wanted MADI routing in memory and sends it to the FPGA in separate write calls. The
 * Set methods only record a choice and report a change; nothing reaches the hardware until the
 * matching Write method runs. CoaxIsDesired holds the request and InputIsCoax the last selection
 * the FPGA accepted, coax at the start, which is also the one the lock test uses.
 */
#include "FpgaMadi.h"

#include <cstdio>

#include "ExitHandlers.h"
#include "FpgaMisc.h"
#include "FpgaSdiRaw.h"

cFpgaMadi* cFpgaMadi::pInstance = nullptr;

cFpgaMadi* cFpgaMadi::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaMadi();
        RegisterExitHandler(&cFpgaMadi::DeleteInstance);
    }
    return pInstance;
}

void cFpgaMadi::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaMadi::cFpgaMadi() : CoaxIsDesired(true), InputIsCoax(true), ChannelSelects{} {}

void cFpgaMadi::Init() {
    for (uint8_t n = 0; n < 16; n++) ChannelSelects[n] = n;
}

bool cFpgaMadi::ChannelSelectsSet(uint8_t Index, uint8_t Channel) {
    if (Index >= 16) {
        printf("FPGA_ERROR: MADI select index %u out of range.\n", Index);
        return false;
    }
    if (ChannelSelects[Index] == Channel) return false;
    ChannelSelects[Index] = Channel;
    return true;
}

bool cFpgaMadi::ChannelSelectsWrite() {
    uint8_t Selects[16];
    for (int n = 0; n < 16; n++) Selects[n] = ChannelSelects[n];
    bool Failed = pCore->WriteVerifyBlock(FpgaRegs::MadiSelects, Selects, 16, FPGA_READ_FLAG);
    static cFpgaFaultReport Report("FPGA_ERROR: MADI selects written again.");
    if (Report.Starts(Failed)) printf("FPGA_ERROR: Unable to write madi selects to FPGA.\n");
    return Failed;
}

// Every type but optical counts as coax, MADI_INPUT_NONE included.
bool cFpgaMadi::CoaxOrOpticalSet(MadiType_e Type) {
    bool Coax = Type != MADI_INPUT_OPTICAL;
    if (Coax == CoaxIsDesired) return false;
    CoaxIsDesired = Coax;
    return true;
}

bool cFpgaMadi::CoaxOrOpticalWrite() {
    if (InputIsCoax == CoaxIsDesired) return false;
    bool Failed =
        pCore->WriteVerifyReg(CoaxIsDesired ? &FpgaSelectMadiCoax : &FpgaSelectMadiOptical, FPGA_READ_FLAG);
    // Only a selection the FPGA took counts as made.
    if (!Failed) InputIsCoax = CoaxIsDesired;
    static cFpgaFaultReport Report("FPGA_ERROR: FPGA madi select written again.");
    if (Report.Starts(Failed)) printf("FPGA_ERROR: Unable to write to FPGA madi select.\n");
    return Failed;
}

// Works on the last stored status, without a register access. Bit 0x20 must be set and the active
// input's own bit clear: 0x60 means locked on coax, not locked on optical.
bool cFpgaMadi::InputIsLocked() {
    uint8_t Global = cFpgaSdiRaw::GetInstance()->LastFpgaStatus.GlobalStatus;
    if ((Global & 0x20) == 0) return false;
    return InputIsCoax ? (Global & 0x80) == 0 : (Global & 0x40) == 0;
}
