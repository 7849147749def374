#pragma once
// One chip at a 7-bit address on an I2C bus: register reads and writes,
// retries, masked register descriptors and a health record that stops a
// missing chip from costing bus time. Results are true on failure.

#include <cstdint>

#include "I2cBus.h"

struct i2c_msg;

// One row of a chip's register table. Mask holds the bits the row owns;
// a row with mask 0 is a placeholder and is skipped.
struct RwRegister_s {
    uint8_t Map;
    uint8_t Value;
    uint8_t Mask;
};

// A write-only register.
struct WoRegister_s {
    uint8_t Map;
    uint8_t Value;
};

struct DeviceHealth_s {
    bool DeviceIsOperational;
    uint8_t NumConsecutiveErrors;
};

class cI2cDevice {
public:
    // A run of this many counted errors declares the device dead.
    static constexpr uint8_t kMaxConsecutiveErrors = 15;
    static constexpr int kNumAttempts = 5;
    // A dead device is probed again at most this often, and used again when
    // it answers.
    static constexpr uint64_t kReviveProbeMs = 5000;

    cI2cDevice(uint8_t NewAddress, eBusNames NewBusName, const char* NewDeviceName);

    bool Write(uint8_t* pWrBuf, uint16_t NumBytes, bool TrackErrors);
    bool Read(uint8_t* pRdBuf, uint16_t NumBytes, bool TrackErrors);
    // Writes the map bytes, then reads the packet after a repeated start.
    bool ReadRegsArbMapSize(uint8_t* Map, uint8_t NumBytesMap, uint8_t* pRdBuf, uint16_t NumBytesPacket,
                            bool PrintError);
    bool ReadRegs(uint8_t Map, uint8_t* pRdBuf, uint16_t NumBytes, bool PrintError);
    // The map goes out low byte first.
    bool ReadRegs16(uint16_t Map, uint8_t* pRdBuf, uint16_t NumBytes, bool PrintError);
    bool ReadOneReg(RwRegister_s* pReg, bool TrackErrors);
    bool WriteOneReg(const RwRegister_s* pReg, bool PrintError);
    bool WriteOneRegWithAttempts(const WoRegister_s* pReg);
    bool ReadRegsWithAttempts(uint8_t Map, uint8_t* pRdBuf, uint16_t NumBytes);
    bool WriteReadCompare(const RwRegister_s* pReg, bool TrackErrors);
    // True when the chip answers a plain read; that also revives a dead device.
    bool DeviceExists();
    void UpdateDeviceHealth(bool Error);

    int BusFd;
    uint8_t Address;
    char Name[16];
    DeviceHealth_s DeviceHealth;

private:
    // True while the device counts as dead; a probe that is due may revive it.
    bool IsDead();
    uint64_t LastProbeMs;
    bool Transfer(struct i2c_msg* pMsgs, unsigned NumMsgs);
    // One write or read message; pWhat names it in the diagnostic.
    bool SingleMessage(uint16_t Flags, uint8_t* pBuf, uint16_t NumBytes, bool TrackErrors, const char* pWhat);
};
