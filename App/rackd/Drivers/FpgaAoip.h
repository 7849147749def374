#pragma once
// The audio-over-IP input: lock and the 16 channel selects.

#include <cstdint>

#include "FpgaCore.h"

class cFpgaAoip : public cFpgaCoreInstance {
public:
    static cFpgaAoip* GetInstance();
    static void DeleteInstance();

    void Init();
    // True when the select changed. Index 0..15.
    bool ChannelSelectSet(uint8_t Index, uint8_t Channel);
    bool ChannelSelectsWrite();
    bool InputIsLocked();

    uint8_t ChannelSelects[16];

private:
    cFpgaAoip();
    static cFpgaAoip* pInstance;
};
