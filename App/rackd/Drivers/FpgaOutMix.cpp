/*
 * Keeps a 32-bit image of the output router, two bits for each of 16 mixer indexes, and sends it
 * to the FPGA. Set and Init change the image only; nothing reaches the hardware until Write sends
 * all four bytes, lowest indexes first. Set reports whether the image changed.
 */
#include "FpgaOutMix.h"

#include <cstdio>

#include "Contracts/FpgaRegs.h"
#include "ExitHandlers.h"

static constexpr uint8_t FPGA_REG_OUTPUT_ROUTER = FpgaRegs::OutputRouter;

cFpgaOutMix* cFpgaOutMix::pInstance = nullptr;

cFpgaOutMix* cFpgaOutMix::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFpgaOutMix();
        RegisterExitHandler(&cFpgaOutMix::DeleteInstance);
    }
    return pInstance;
}

void cFpgaOutMix::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cFpgaOutMix::cFpgaOutMix() : OutputMixer(0) {}

void cFpgaOutMix::Init() { OutputMixer = 0; }

bool cFpgaOutMix::Set(uint8_t DisplayIndex, OutputAssignments_e Assignment) {
    if (DisplayIndex > 15) {
        printf("FPGA_ERROR: Mixer display index out of bounds in SetMixerOutputRoute: %d\n", DisplayIndex);
        return false;
    }
    const uint32_t Shift = 2u * DisplayIndex;
    // Empties the index's two-bit field, then fills it. Index 3 with assignment 2 gives a shift of
    // 6, so bits 6 and 7 become 0x80 and the other fields stay.
    const uint32_t New = (OutputMixer & ~(3u << Shift)) | ((static_cast<uint32_t>(Assignment) & 3u) << Shift);
    if (New == OutputMixer) return false;
    OutputMixer = New;
    return true;
}

bool cFpgaOutMix::Write() {
    uint8_t Bytes[4];
    for (int i = 0; i < 4; i++) Bytes[i] = static_cast<uint8_t>(OutputMixer >> (8 * i));
    const bool Failed = pCore->WriteVerifyBlock(FPGA_REG_OUTPUT_ROUTER, Bytes, 4, FPGA_READ_FLAG);
    static cFpgaFaultReport Report("FPGA_ERROR: Mixer output router written again.");
    if (Report.Starts(Failed)) printf("FPGA_ERROR: Unable to write mixer output router.\n");
    return Failed;
}
