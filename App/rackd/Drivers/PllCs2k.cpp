/*
 * Programs a clock multiplier over I2C: register table, device id check, frequency ratio, then a
 * wait for lock. The audio and video reference calls both end in CalculateUdRatioRegs, which
 * checks the frequencies, skips a pair already in the chip and writes the ratio through WriteUdr.
 * The bool results mean failure, except for IsLocked, where true means locked. Calls that may be
 * repeated while the chip is missing keep a flag each, so that a lasting fault prints one message.
 */
#include "PllCs2k.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>

#include "ClockReGen.h"
#include "Timer.h"

static const RwRegister_s Cs2kLockStatus = {0x02, 0x00, 0x80};
static const RwRegister_s Cs2kDisableDevice[2] = {{0x03, 0x00, 0x01}, {0x05, 0x00, 0x01}};
static const RwRegister_s Cs2kEnableDevice[2] = {{0x03, 0x01, 0x01}, {0x05, 0x01, 0x01}};
// A set bit turns the clock output off, so disabling writes 1 and enabling writes 0. The lock bit
// sits in the same register under mask 0x80.
static const RwRegister_s Cs2kDisableClockOutput = {0x02, 0x01, 0x01};
static const RwRegister_s Cs2kEnableClockOutput = {0x02, 0x00, 0x01};
static constexpr uint8_t CS2K_DEVICE_ID_REG = 0x01;
static constexpr double CS2K_MIN_IN_HZ = 50.0;
static constexpr double CS2K_MAX_IN_HZ = 30e6;
static constexpr double CS2K_MIN_OUT_HZ = 6e6;
static constexpr double CS2K_MAX_OUT_HZ = 75e6;
// Ratios are unsigned 12.20 fixed point: 4096.0 itself does not fit.
static constexpr double CS2K_MAX_RATIO = 4096.0;
// 2 to the power of 20, the weight of the 20 fraction bits.
static constexpr double CS2K_RATIO_SCALE = 1048576.0;
static constexpr double AUDIO_MCLK_48K = 12.288e6;
static constexpr double AUDIO_MCLK_44K1 = 11.2896e6;

cPllCs2k::cPllCs2k(uint8_t NewAddress, eBusNames Bus, const char* pName, const RwRegister_s* pInitRegs,
                   int NumRegs)
    : cI2cDevice(NewAddress, Bus, pName),
      pDeviceRegs(pInitRegs),
      NumDeviceRegs(NumRegs),
      LastOutFrequency(0.0),
      LastInFrequency(0.0) {
    UNIT_ASSERT(nullptr != pDeviceRegs);
}

bool cPllCs2k::InitRegs() {
    // The fixed ratio is still written when the table failed, and either failure makes the result
    // true.
    bool Failed = WriteClockTable(this, pDeviceRegs, NumDeviceRegs);
    Failed |= WriteUdr(CRSBA_0, FixedRatio);
    if (Failed) printf("CLOCK ERR : Unable to write %s Regs.\n", Name);
    return Failed;
}

bool cPllCs2k::PrintVersion() {
    RwRegister_s Id = {CS2K_DEVICE_ID_REG, 0, 0xFF};
    if (ReadOneReg(&Id, true)) {
        printf("CLOCK ERR : Could not get %s device ID.\n", Name);
        return true;
    }
    printf("Version   : %s device id is %d, revision %d.\n", Name, Id.Value >> 3, Id.Value & 0x03);
    return false;
}

// The ratio is set only after the registers were written and the id was read. The wait at the end
// blocks the caller for up to LockTimeoutMs, which is 60 seconds.
bool cPllCs2k::Init() {
    bool Failed = InitRegs();
    Failed |= PrintVersion();
    if (Failed) return true;
    UseAudioRefRatio(ACFR_INT_211);
    return WaitForLock();
}

bool cPllCs2k::IsLocked() {
    // A local copy, because the read puts its result into the struct it is given and the constant
    // has to stay as it is.
    RwRegister_s Status = Cs2kLockStatus;
    // Asked on every 10 ms update: a lasting failure is reported once, and
    // again when the register reads again.
    if (ReadOneReg(&Status, true)) {
        if (!LockReadFailing) {
            printf("CLOCK ERR : reading lock register of %s.", Name);
            fflush(stdout);
        }
        LockReadFailing = true;
        // An unreadable register counts as not locked, so WaitForLock keeps trying through read
        // errors until its time is up.
        return false;
    }
    if (LockReadFailing) printf("CLOCK ERR : lock register of %s readable again.\n", Name);
    LockReadFailing = false;
    return Status.Value == 0;
}

bool cPllCs2k::WaitForLock() {
    cTimer Timer(LockTimeoutMs);
    bool Locked = IsLocked();
    while (!Locked && !Timer.HasTimedOut()) {
        Platform::Usleep(1000);
        Locked = IsLocked();
    }
    if (!Locked) {
        printf("CLOCK ERR : %s failed to lock.\n", Name);
        return true;
    }
    return false;
}

bool cPllCs2k::WriteUdr(UdrBaseAddress_e UdrBa, uint32_t Ratio) {
    // The register address goes first, then the ratio with its high byte first. A ratio of 64.0 is
    // 0x04000000 and goes out as 04 00 00 00 after the address.
    uint8_t Bytes[5] = {UdrBa, static_cast<uint8_t>(Ratio >> 24), static_cast<uint8_t>(Ratio >> 16),
                        static_cast<uint8_t>(Ratio >> 8), static_cast<uint8_t>(Ratio)};
    if (Write(Bytes, 5, true)) {
        printf("CLOCK ERR : Writing to ratio to %s.\n", Name);
        return true;
    }
    return false;
}

bool cPllCs2k::CalculateUdRatioRegs(double PllOutFrequency, double PllInFrequency) {
    if (PllInFrequency < CS2K_MIN_IN_HZ || PllInFrequency > CS2K_MAX_IN_HZ ||
        PllOutFrequency < CS2K_MIN_OUT_HZ || PllOutFrequency > CS2K_MAX_OUT_HZ) {
        printf("CLOCK ERR : CS2K Boundary Condition Failure:\n");
        printf("CLOCK ERR : Min In: %f.  Max In: %f. Set In: %f\n", CS2K_MIN_IN_HZ, CS2K_MAX_IN_HZ,
               PllInFrequency);
        printf("CLOCK ERR : Min Out: %f.  Max Out: %f. Set Out: %f\n", CS2K_MIN_OUT_HZ, CS2K_MAX_OUT_HZ,
               PllOutFrequency);
        return true;
    }
    // The stored pair starts as 0.0 and 0.0, which the range check above refuses, so the first
    // valid request is always written.
    if (PllOutFrequency == LastOutFrequency && PllInFrequency == LastInFrequency) return false;
    const double Ratio = PllOutFrequency / PllInFrequency;
    // The range check alone does not ensure a ratio that fits: 12.288 MHz from 3000 Hz is inside
    // both ranges but gives exactly 4096 and is refused here.
    if (Ratio >= CS2K_MAX_RATIO) {
        printf("CLOCK ERR : CS2K Ratio Overflow: Max: %f,  Calculated: %f\n", CS2K_MAX_RATIO, Ratio);
        return true;
    }
    // The pair is kept only once its ratio is in the chip, so a failed
    // write is tried again on the next request.
    if (WriteUdr(CRSBA_1, static_cast<uint32_t>(Ratio * CS2K_RATIO_SCALE))) return true;
    LastOutFrequency = PllOutFrequency;
    LastInFrequency = PllInFrequency;
    return false;
}

// The enum values are the reference frequencies in Hz, so the cast gives the input frequency
// directly. 192000 gives a ratio of 64, while 48000 and 44100 each give 256 with their own master
// clock. Other values leave the ratio alone.
void cPllCs2k::UseAudioRefRatio(teAudioClockFrameRate Afr) {
    switch (Afr) {
        case ACFR_48_KHZ:
        case ACFR_INT_211:
            CalculateUdRatioRegs(AUDIO_MCLK_48K, static_cast<double>(Afr));
            break;
        case ACFR_44_KHZ:
            CalculateUdRatioRegs(AUDIO_MCLK_44K1, static_cast<double>(Afr));
            break;
        default:
            break;
    }
}

bool cPllCs2k::UseVideoRefRatio(double LinesPerSecond, double) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(LinesPerSecond > 100.0)) return true;
    CalculateUdRatioRegs(AUDIO_MCLK_48K, LinesPerSecond);
    return false;
}

// The clock state machine retries these every cycle while the chip is
// missing: a lasting failure is reported once, and again only after the
// operation has worked in between.
static bool FailureIsNew(bool Failed, bool* pReported) {
    // The old flag has to be read before it is overwritten. Results of fail, fail, work, fail
    // return true, false, false, true.
    const bool New = Failed && !*pReported;
    *pReported = Failed;
    return New;
}

void cPllCs2k::EnableDevice() {
    bool Failed = WriteReadCompare(&Cs2kEnableDevice[0], true);
    // The second register is written even if the first failed, and one message covers both.
    Failed |= WriteReadCompare(&Cs2kEnableDevice[1], true);
    if (FailureIsNew(Failed, &EnableFailing)) printf("CLOCK ERR : Enable PLL failed.\n");
}

void cPllCs2k::DisableDevice() {
    bool Failed = WriteReadCompare(&Cs2kDisableDevice[0], true);
    Failed |= WriteReadCompare(&Cs2kDisableDevice[1], true);
    if (FailureIsNew(Failed, &DisableFailing)) printf("CLOCK ERR : Disable PLL failed.\n");
}

void cPllCs2k::EnableClockOutput() {
    if (FailureIsNew(WriteOneReg(&Cs2kEnableClockOutput, true), &OutputEnableFailing))
        printf("CLOCK ERR : Enable Clock output of %s.\n", Name);
}

void cPllCs2k::DisableClockOutput() {
    if (FailureIsNew(WriteOneReg(&Cs2kDisableClockOutput, true), &OutputDisableFailing))
        printf("CLOCK ERR : Disable Clock output of %s.\n", Name);
}
