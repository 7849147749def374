#pragma once
// The meter program's readers of outside input that need no Qt: the binary
// "MeterData" frames, the "EncoderState" text, the relayed layouts and
// detection of the menu link and the other board's solo actions. The
// listeners call them and emit what they return; the fuzz build links them
// alone. Each prints its own faults and leaves its outputs untouched when it
// returns false, unless said otherwise.

#include <czmq.h>

#include <cstdint>

#include "MeterTypes.h"

#ifndef ZQT_ERROR
#define ZQT_ERROR "ZQT ERROR : "
#endif

namespace MeterFrames {
// Topic, peak (32 bytes), average (32 bytes) and phase word (4 bytes), all
// little-endian. Fewer frames are dropped silently, other sizes reported.
bool ReadMeterData(zmsg_t* pMessage, MeterData_s* pOut);

// One "EncoderState" text. True when it is an event to report (*pOut is then
// cleared and filled); a turn of 0 without a switch action is none.
bool ReadEncoderState(const char* pText, RotaryEncEvent_t* pOut);
}  // namespace MeterFrames
