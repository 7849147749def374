/*
 * Creates the shared FPGA device with its SPI bus, runs the reset sequence and gives block classes
 * their common access pointer. The first block object built brings the core into being through its
 * base constructor. Init must still be called to reset the FPGA.
 */
#include "FpgaCore.h"

#include <Platform/Platform.h>

#include <cstdio>

#include "ExitHandlers.h"

cFpgaCore* cFpgaCore::pInstance = nullptr;
cFpgaCore* cFpgaCoreInstance::pCore = nullptr;

static constexpr uint32_t FPGA_SPI_BAUD = 16000000;

cFpgaCore* cFpgaCore::GetInstance() {
    if (pInstance == nullptr) {
        cSpiBus* pNewBus = new cSpiBus(2, 0, "FpgaSpiBus");
        pInstance = new cFpgaCore(pNewBus);
        RegisterExitHandler(&cFpgaCore::DeleteInstance);
    }
    return pInstance;
}

void cFpgaCore::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
    // Without this the block classes would keep a pointer to the deleted core.
    cFpgaCoreInstance::ForgetCore();
}

cFpgaCore::cFpgaCore(cSpiBus* pInitBus)
    : cSpiDev(pInitBus, FPGA_SPI_BAUD, 0, "rackdFpga"),
      SpiAccessOk(true),
      GlobalControlReg{FpgaRegs::GlobalControl, 0x00, 0x5F},
      pBus(pInitBus) {}

cFpgaCore::~cFpgaCore() {
    // The device part is destroyed after this body; the bus is not used by it.
    delete pBus;
}

void cFpgaCore::Init() {
    bool Failed = false;
    // The reset steps through 0x08, 0x00 and 0x04 with a millisecond after each; a failed write
    // does not stop the sequence.
    GlobalControlReg.Value = 0x08;
    Failed |= WriteReg(&GlobalControlReg);
    Platform::Usleep(1000);
    GlobalControlReg.Value = 0x00;
    Failed |= WriteReg(&GlobalControlReg);
    Platform::Usleep(1000);
    GlobalControlReg.Value |= 0x04;
    Failed |= WriteReg(&GlobalControlReg);
    Platform::Usleep(1000);
    if (Failed) printf("FPGA_ERROR: Unable to complete FPGA reset sequence.\n");
    // Every audio-control bit off; this one verified write passes no read flag.
    WriteVerifyReg(FpgaRegs::AudioControl, 0x00, 0x00);
}

// For the results good, bad, bad, good it returns true at the first bad one and prints the end
// line at the last good one.
bool cFpgaFaultReport::Starts(bool Failed) {
    const bool Started = Failed && !Failing;
    if (!Failed && Failing) printf("%s\n", pEndLine);
    Failing = Failed;
    return Started;
}

cFpgaCoreInstance::cFpgaCoreInstance() {
    // On first creation the core registers its exit handler before the block does, so at exit it
    // is deleted after the block.
    if (pCore == nullptr) pCore = cFpgaCore::GetInstance();
}
