/*
 * Carries out raw and register transfers to one chip on a shared bus; the transfer methods return
 * true on failure. They build i2c messages that end in Transfer, and the outcome feeds
 * UpdateDeviceHealth, which declares the device dead after enough consecutive errors. From then on
 * IsDead turns calls away without bus traffic, except for an occasional probe through DeviceExists
 * that can bring the device back. The bus must be open before a device is constructed, because the
 * constructor takes its descriptor from GetBusFd.
 */
#include "I2cDevice.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// Monotonic milliseconds, unaffected by changes to the wall clock: 2 s and 345678901 ns give 2345.
uint64_t NowMs() {
    struct timespec Now {};
    Platform::ClockGetMonotonic(&Now);
    return static_cast<uint64_t>(Now.tv_sec) * 1000u + static_cast<uint64_t>(Now.tv_nsec) / 1000000u;
}
}  // namespace

cI2cDevice::cI2cDevice(uint8_t NewAddress, eBusNames NewBusName, const char* NewDeviceName)
    : BusFd(-1), Address(NewAddress), Name{}, DeviceHealth{true, 0}, LastProbeMs(NowMs()) {
    UNIT_ASSERT(NewDeviceName != nullptr);
    UNIT_ASSERT(NewBusName >= I2C_BUS_0 && NewBusName < NUM_I2C_BUSSES);
    std::strncpy(Name, NewDeviceName, sizeof(Name) - 1);
    // strncpy adds no terminator when the name fills the space it was given.
    Name[sizeof(Name) - 1] = '\0';
    BusFd = GetBusFd(NewBusName);

    // I2C_SLAVE takes the address itself as its argument.
    int Result = Platform::Ioctl(BusFd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<uintptr_t>(Address)));
    // EBUSY: a kernel driver owns the address; I2C_RDWR still reaches the chip.
    if (Result < 0 && errno != EBUSY) {
        // Saved first because printf may change errno.
        int Err = errno;
        std::printf("I2C Error : %s creation failed with result: %d Errno: %d\n -- Reason: %s\n\n", Name,
                    Result, Err, std::strerror(Err));
        DeviceHealth.DeviceIsOperational = false;
    }
}

// More than a query: once kReviveProbeMs has passed, a dead device gets a real one-byte read, and
// if it answers, the caller's own transfer goes ahead.
bool cI2cDevice::IsDead() {
    if (DeviceHealth.DeviceIsOperational) return false;
    const uint64_t Now = NowMs();
    if (Now - LastProbeMs < kReviveProbeMs) return true;
    // Stamped before the probe, so a failed probe also starts a new waiting interval.
    LastProbeMs = Now;
    if (!DeviceExists()) return true;
    std::printf("I2C Error : %s (Addr 0x%02x) answers again and is back in use.\n", Name, Address);
    return false;
}

bool cI2cDevice::Transfer(struct i2c_msg* pMsgs, unsigned NumMsgs) {
    struct i2c_rdwr_ioctl_data Data {};
    Data.msgs = pMsgs;
    Data.nmsgs = NumMsgs;
    // I2C_RDWR returns the number of messages carried out, so only a negative result is a failure.
    return Platform::Ioctl(BusFd, I2C_RDWR, &Data) < 0;
}

bool cI2cDevice::Write(uint8_t* pWrBuf, uint16_t NumBytes, bool TrackErrors) {
    if (IsDead()) return true;
    UNIT_ASSERT(pWrBuf != nullptr);
    // An empty write succeeds without touching the bus or the health count, but a dead device has
    // already reported failure above.
    if (NumBytes == 0) return false;

    return SingleMessage(0, pWrBuf, NumBytes, TrackErrors, "Write");
}

bool cI2cDevice::Read(uint8_t* pRdBuf, uint16_t NumBytes, bool TrackErrors) {
    // An untracked read still reaches a dead device: DeviceExists probes with it.
    if (TrackErrors && IsDead()) return true;
    if (NumBytes == 0) return false;
    UNIT_ASSERT(pRdBuf != nullptr);

    return SingleMessage(I2C_M_RD, pRdBuf, NumBytes, TrackErrors, "Read");
}

bool cI2cDevice::SingleMessage(uint16_t Flags, uint8_t* pBuf, uint16_t NumBytes, bool TrackErrors,
                               const char* pWhat) {
    struct i2c_msg Msg {};
    Msg.addr = Address;
    Msg.flags = Flags;
    Msg.len = NumBytes;
    Msg.buf = pBuf;
    bool Failed = Transfer(&Msg, 1);
    if (Failed && TrackErrors) {
        std::printf("I2C Error : I2C Device %s %s failed with: %s\n", Name, pWhat, std::strerror(errno));
    }
    // Untracked calls leave the count alone; WriteOneRegWithAttempts relies on this to count a
    // whole series of failed tries as one error.
    if (TrackErrors) UpdateDeviceHealth(Failed);
    return Failed;
}

bool cI2cDevice::ReadRegsArbMapSize(uint8_t* Map, uint8_t NumBytesMap, uint8_t* pRdBuf,
                                    uint16_t NumBytesPacket, bool PrintError) {
    UNIT_ASSERT(pRdBuf != nullptr);
    UNIT_ASSERT(Map != nullptr);
    if (IsDead()) return true;
    if (NumBytesPacket == 0) return false;

    // Register address and data go in one combined transfer with a repeated start between them, so
    // no other transfer on the bus can move the chip's register pointer before the read.
    struct i2c_msg Msgs[2]{};
    Msgs[0].addr = Address;
    Msgs[0].flags = 0;
    Msgs[0].len = NumBytesMap;
    Msgs[0].buf = Map;
    Msgs[1].addr = Address;
    Msgs[1].flags = I2C_M_RD;
    Msgs[1].len = NumBytesPacket;
    Msgs[1].buf = pRdBuf;
    bool Failed = Transfer(Msgs, 2);
    if (Failed && PrintError) {
        int Err = errno;
        std::printf("I2C Error : I2C Device %s read failed:\n", Name);
        std::printf("I2C Error :  - Error:  %s\n", std::strerror(Err));
    }
    UpdateDeviceHealth(Failed);
    return Failed;
}

bool cI2cDevice::ReadRegs(uint8_t Map, uint8_t* pRdBuf, uint16_t NumBytes, bool PrintError) {
    return ReadRegsArbMapSize(&Map, 1, pRdBuf, NumBytes, PrintError);
}

bool cI2cDevice::ReadRegs16(uint16_t Map, uint8_t* pRdBuf, uint16_t NumBytes, bool PrintError) {
    // The register address goes out low byte first: 0x1234 is sent as 0x34, 0x12.
    uint8_t MapBytes[2] = {static_cast<uint8_t>(Map & 0xFF), static_cast<uint8_t>(Map >> 8)};
    return ReadRegsArbMapSize(MapBytes, 2, pRdBuf, NumBytes, PrintError);
}

bool cI2cDevice::ReadOneReg(RwRegister_s* pReg, bool TrackErrors) {
    UNIT_ASSERT(pReg != nullptr);
    if (IsDead()) return true;
    // An empty mask selects no bits, so the value is 0 without any bus traffic.
    if (pReg->Mask == 0) {
        pReg->Value = 0;
        return false;
    }
    uint8_t Byte = 0;
    bool Failed = ReadRegs(pReg->Map, &Byte, 1, true);
    // Masked bits stay where they are and are not shifted down: mask 0xF0 with byte 0xA7 gives
    // 0xA0. After a failed read, Value keeps its earlier content.
    if (!Failed) pReg->Value = Byte & pReg->Mask;
    if (TrackErrors) UpdateDeviceHealth(Failed);
    return Failed;
}

bool cI2cDevice::WriteOneReg(const RwRegister_s* pReg, bool PrintError) {
    UNIT_ASSERT(pReg != nullptr);
    if (IsDead()) return true;
    if (pReg->Mask == 0) return false;

    bool Failed = false;
    uint8_t Bytes[2] = {pReg->Map, pReg->Value};
    // A full mask replaces every bit, so the register need not be read first.
    if (pReg->Mask != 0xFF) {
        uint8_t Old = 0;
        // A register that cannot be read is not written: the bits outside the
        // mask are unknown.
        Failed = ReadRegs(pReg->Map, &Old, 1, true);
        // Only the masked bits change: value 0x05, mask 0x0F and old content 0xA3 give 0xA5.
        Bytes[1] = static_cast<uint8_t>((pReg->Value & pReg->Mask) | (Old & ~pReg->Mask));
    }
    if (!Failed) Failed = Write(Bytes, 2, true);
    if (Failed && PrintError) {
        std::printf("I2C Error : Unable to write to register 0x%02x of %s.\n", pReg->Map, Name);
    }
    UpdateDeviceHealth(Failed);
    return Failed;
}

bool cI2cDevice::WriteOneRegWithAttempts(const WoRegister_s* pReg) {
    UNIT_ASSERT(pReg != nullptr);
    if (IsDead()) return true;
    bool Failed = true;
    for (int Attempt = 0; Attempt < kNumAttempts && Failed; ++Attempt) {
        uint8_t Bytes[2] = {pReg->Map, pReg->Value};
        Failed = Write(Bytes, 2, false);
    }
    if (Failed) {
        std::printf("I2C Error : All attempts to write %s (WORWA), Map: 0x%02x failed.\n", Name, pReg->Map);
    }
    UpdateDeviceHealth(Failed);
    return Failed;
}

bool cI2cDevice::ReadRegsWithAttempts(uint8_t Map, uint8_t* pRdBuf, uint16_t NumBytes) {
    if (IsDead()) return true;
    if (NumBytes == 0) return false;
    UNIT_ASSERT(pRdBuf != nullptr);
    bool Failed = true;
    for (int Attempt = 0; Attempt < kNumAttempts && Failed; ++Attempt) {
        Failed = ReadRegs(Map, pRdBuf, NumBytes, false);
    }
    if (Failed) std::printf("I2C Error : All attempts to read %s, MAP 0x%02x failed.\n", Name, Map);
    UpdateDeviceHealth(Failed);
    return Failed;
}

bool cI2cDevice::WriteReadCompare(const RwRegister_s* pReg, bool TrackErrors) {
    UNIT_ASSERT(pReg != nullptr);
    if (IsDead()) return true;
    if (pReg->Mask == 0) return false;

    const int NumAttempts = TrackErrors ? kNumAttempts : 1;
    bool Failed = true;
    for (int Attempt = 0; Attempt < NumAttempts && Failed; ++Attempt) {
        uint8_t ReadBack = 0;
        // Evaluated left to right and stopped at the first failure, so the comparison sees only a
        // byte that was really read. Bits outside the mask may differ without counting as a
        // mismatch.
        Failed = WriteOneReg(pReg, false) || ReadRegs(pReg->Map, &ReadBack, 1, true) ||
                 (ReadBack & pReg->Mask) != (pReg->Value & pReg->Mask);
    }
    if (!TrackErrors) return Failed;
    if (Failed)
        std::printf("I2C Error : All attempts to write %s (WRC), Map: 0x%02x failed.\n", Name, pReg->Map);
    UpdateDeviceHealth(Failed);
    return Failed;
}

// Probes with an untracked read, which needs no register address. This is the one place that sets
// a device back to operational, and it clears the error count so that a single new error does not
// weigh on top of the old ones.
bool cI2cDevice::DeviceExists() {
    uint8_t Byte = 0;
    if (Read(&Byte, 1, false)) return false;
    DeviceHealth.DeviceIsOperational = true;
    DeviceHealth.NumConsecutiveErrors = 0;
    return true;
}

void cI2cDevice::UpdateDeviceHealth(bool Error) {
    // A success clears the count but does not revive a dead device; that is left to DeviceExists.
    if (!Error) {
        DeviceHealth.NumConsecutiveErrors = 0;
        return;
    }
    // Saturate: a long dead spell must not wrap the count back to zero.
    if (DeviceHealth.NumConsecutiveErrors < UINT8_MAX) ++DeviceHealth.NumConsecutiveErrors;
    if (DeviceHealth.NumConsecutiveErrors >= kMaxConsecutiveErrors && DeviceHealth.DeviceIsOperational) {
        // Reported once, when the device goes dead.
        DeviceHealth.DeviceIsOperational = false;
        // Starts the waiting interval at the moment of death, so the first probe comes a full
        // kReviveProbeMs later.
        LastProbeMs = NowMs();
        std::printf("I2C Error : %s (Addr 0x%02x) is being declared dead due to communication errors.\n",
                    Name, Address);
    }
}
