#pragma once
// The FPGA's register interface on SPI bus 2, chip select 0, and the base of
// every FPGA block class.

#include <cstdint>

#include "Contracts/FpgaRegs.h"
#include "I2cDevice.h"
#include "SpiBus.h"
#include "SpiDev.h"

// Read flag ORed into the map byte of every FPGA read.
constexpr uint8_t FPGA_READ_FLAG = FpgaRegs::ReadFlag;

class cFpgaCore : public cSpiDev {
public:
    static cFpgaCore* GetInstance();
    static void DeleteInstance();

    // Software reset and audio-control clear.
    void Init();

    bool SpiAccessOk;
    RwRegister_s GlobalControlReg;

private:
    explicit cFpgaCore(cSpiBus* pInitBus);
    ~cFpgaCore();

    cSpiBus* pBus;  // owned; deleted after the device
    static cFpgaCore* pInstance;
};

// A failure that repeats at every update while the FPGA does not answer:
// its line is printed when a run of failures starts, EndLine when it ends.
class cFpgaFaultReport {
public:
    explicit cFpgaFaultReport(const char* pInitEndLine) : pEndLine(pInitEndLine), Failing(false) {}
    // True when this failure starts a run (the caller prints it).
    bool Starts(bool Failed);

private:
    const char* pEndLine;
    bool Failing;
};

// Empty base of the FPGA block classes: they reach the FPGA through pCore.
class cFpgaCoreInstance {
protected:
    cFpgaCoreInstance();
    static cFpgaCore* pCore;

public:
    // Forget the shared core pointer once the core is deleted.
    static void ForgetCore() { pCore = nullptr; }
};
