/*
 * Decodes a binary message of levels and a phase word, and a JSON text of encoder switch and
 * counts, into the caller's records. Both readers check their input first and write last, so a
 * rejected message cannot leave a half-filled record.
 */
#include "MeterFrames.h"

#include <jansson.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Contracts/Wire.h"
#include "FpJsonUtils.h"

namespace MeterFrames {

namespace {
constexpr size_t LevelFrameBytes = Wire::MeterData::PeakBytes;
constexpr size_t PhaseFrameBytes = Wire::MeterData::PhaseBytes;
static_assert(Wire::MeterData::AverageBytes == LevelFrameBytes, "both level frames have one size");
// These checks tie the record to the wire sizes, so a change to either stops the build instead of
// letting a read or write run past its end.
static_assert(sizeof(MeterData_s::Average) == Wire::MeterData::AverageBytes, "average of the meter record");
static_assert(sizeof(MeterData_s::Peak) == Wire::MeterData::PeakBytes, "peak of the meter record");
static_assert(sizeof(MeterData_s::PhaseWord) == Wire::MeterData::PhaseBytes,
              "phase word of the meter record");

// Joins the bytes by hand, so the host's byte order and the frame's alignment do not matter: 0x18
// 0xFC becomes 0xFC18, which is -1000. The caller must have checked the frame size.
void ReadLevels(zframe_t* pFrame, int16_t* pLevels) {
    const byte* p = zframe_data(pFrame);
    for (int i = 0; i < 16; ++i) pLevels[i] = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
}

// Decimal count text to int16; a text without digits reads as 0 (reported).
int16_t GetEncoderCount(const char* pText) {
    char* pEnd = nullptr;
    const long Value = strtol(pText, &pEnd, 10);
    if (pEnd == pText) {
        printf(JUTL_ERROR "Could not parse %s in GetEncoderCount().\n", pText);
        return 0;
    }
    // Clamps instead of wrapping: 40000 becomes 32767. On overflow strtol returns the limits of
    // long, which end up at the same bounds.
    if (Value > INT16_MAX) return INT16_MAX;
    if (Value < INT16_MIN) return INT16_MIN;
    return int16_t(Value);
}
}  // namespace

bool ReadMeterData(zmsg_t* pMessage, MeterData_s* pOut) {
    if (pMessage == nullptr || pOut == nullptr) return false;
    zframe_t* pTopic = zmsg_first(pMessage);
    // Each step runs only if the frame before it exists, so a non-null pPhase proves that all four
    // are there. The frames still belong to the message and are not freed here.
    zframe_t* pPeak = pTopic ? zmsg_next(pMessage) : nullptr;
    zframe_t* pAverage = pPeak ? zmsg_next(pMessage) : nullptr;
    zframe_t* pPhase = pAverage ? zmsg_next(pMessage) : nullptr;
    if (pPhase == nullptr) return false;
    // The subscription also lets longer topics through.
    const size_t TopicBytes = strlen(Wire::MeterData::Topic);
    // The size is compared first so that memcmp cannot read past a shorter topic.
    if (zframe_size(pTopic) != TopicBytes ||
        memcmp(zframe_data(pTopic), Wire::MeterData::Topic, TopicBytes) != 0)
        return false;
    // Fixed-size frames: anything else is not a meter message we can read.
    if (zframe_size(pPeak) != LevelFrameBytes || zframe_size(pAverage) != LevelFrameBytes ||
        zframe_size(pPhase) != PhaseFrameBytes) {
        printf(ZQT_ERROR "MeterData frames of %zu, %zu and %zu bytes dropped (expected 32, 32 and 4).\n",
               zframe_size(pPeak), zframe_size(pAverage), zframe_size(pPhase));
        return false;
    }
    ReadLevels(pPeak, pOut->Peak);
    ReadLevels(pAverage, pOut->Average);
    const byte* p = zframe_data(pPhase);
    // The casts come before the shifts because a plain byte is promoted to int, where a shift by
    // 24 could reach the sign bit.
    pOut->PhaseWord =
        uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}

bool ReadEncoderState(const char* pText, RotaryEncEvent_t* pOut) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) return false;
    const char* pChange = JsonGetString("SwitchChange", pRoot);
    const char* pAbsolute = JsonGetString("SwitchAbsolute", pRoot);
    const char* pCountAbsolute = JsonGetString("CountAbsolute", pRoot);
    const char* pCountChange = JsonGetString("CountChange", pRoot);
    bool Event = false;
    if (pChange == nullptr) {
        printf(ZQT_ERROR "No Switch Change Name.\n");
    } else if (pAbsolute == nullptr) {
        printf(ZQT_ERROR "No Switch Absolute Name.\n");
    } else if (pCountAbsolute == nullptr || pCountChange == nullptr) {
        printf(ZQT_ERROR "Encoder message without its counts dropped.\n");
    } else {
        const int16_t Absolute = GetEncoderCount(pCountAbsolute);
        const int16_t Change = GetEncoderCount(pCountChange);
        // A CountChange without digits reads as 0, so then only the switch text can make an event.
        if (!(Change == 0 && strcmp(pChange, "SwitchNoAction") == 0)) {
            memset(pOut, 0, sizeof *pOut);
            pOut->CountAbsolute = Absolute;
            pOut->CountChange = Change;
            // The bound leaves out the last byte, which memset has already zeroed.
            CopyBounded(pOut->SwitchChange, pChange, sizeof pOut->SwitchChange - 1);
            CopyBounded(pOut->SwitchAbsolute, pAbsolute, sizeof pOut->SwitchAbsolute - 1);
            Event = true;
        }
    }
    // The texts are copied before the tree is released.
    json_decref(pRoot);
    return Event;
}

}  // namespace MeterFrames
