/*
 * Maps the decoder's sources to matrix input types and back; the AES and SDI sources survive the
 * round trip, other values fall to mute or none.
 */
#pragma once
// The decoder's possible sources, and their matrix input types.

#include <cstdint>

#include "RackdTypes.h"

enum DolbyInputTypes_e : uint8_t {
    DIT_INTERNAL = 0,
    DIT_AES = 1,
    DIT_SDI_A = 2,
    DIT_SDI_B = 3,
    DIT_NONE = 4,
};

inline SysInputTypes_e GetSitFromDit(DolbyInputTypes_e Type) {
    switch (Type) {
        case DIT_AES:
            return SIT_AES;
        case DIT_SDI_A:
            return SIT_SDI_A;
        case DIT_SDI_B:
            return SIT_SDI_B;
        default:
            return SIT_MUTE;
    }
}

// DIT_INTERNAL is lost on the way: it maps to SIT_MUTE, which comes back as DIT_NONE.
inline DolbyInputTypes_e GetDitFromSit(SysInputTypes_e Type) {
    switch (Type) {
        case SIT_AES:
            return DIT_AES;
        case SIT_SDI_A:
            return DIT_SDI_A;
        case SIT_SDI_B:
            return DIT_SDI_B;
        default:
            return DIT_NONE;
    }
}
