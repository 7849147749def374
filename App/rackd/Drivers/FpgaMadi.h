#pragma once
// The MADI input: coaxial or optical, lock and the 16 channel selects.

#include <cstdint>

#include "FpgaCore.h"

enum MadiType_e : uint8_t {
    MADI_INPUT_NONE = 0,
    MADI_INPUT_COAX = 1,
    MADI_INPUT_OPTICAL = 2,
    NUM_MADI_INPUT_TYPES = 3,
};

class cFpgaMadi : public cFpgaCoreInstance {
public:
    static cFpgaMadi* GetInstance();
    static void DeleteInstance();

    void Init();
    // True when the select changed. Index 0..15.
    bool ChannelSelectsSet(uint8_t Index, uint8_t Channel);
    bool ChannelSelectsWrite();
    // True when the wanted input changed; the caller then reroutes.
    bool CoaxOrOpticalSet(MadiType_e Type);
    bool CoaxOrOpticalWrite();
    bool InputIsLocked();

    bool CoaxIsDesired;
    bool InputIsCoax;
    uint8_t ChannelSelects[16];

private:
    cFpgaMadi();
    static cFpgaMadi* pInstance;
};
