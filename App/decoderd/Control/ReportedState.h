#pragma once
// The decoder's state as the other programs are told it.

#include <cstdint>

enum DecoderReportedState_e : uint8_t {
    DRS_NOT_PRESENT = 0,
    DRS_IN_ERROR = 1,
    DRS_INACTIVE = 2,
    DRS_SEND_CLOCKS = 3,
    DRS_DECODING = 4,
    DRS_IN_RESET = 5,
    DRS_UNKNOWN = 6,
};
