#pragma once
// A received message as its frames, and the readers of the streams the
// console watches. Each reader checks the topic, the number of frames and
// the size of every frame before it reads one.

#include <czmq.h>

#include <cstdint>
#include <string>
#include <vector>

#include "XgTest.h"

using Frames_t = std::vector<std::string>;

// Takes a waiting message off the socket; false when there is none.
bool ReceiveFrames(zsock_t* pSocket, Frames_t* pFrames);

struct MeterFrames_s {
    int16_t Peak[16];
    int16_t Average[16];
    uint32_t PhaseWord;
};

struct LoudnessFrames_s {
    // Maximum momentary, momentary, short-term, integrated, loudness range,
    // programme, maximum peak, peak.
    int16_t Value[8];
};

struct LuDspFrames_s {
    uint16_t Peak;  // the hardware manager writes both unsigned
    uint64_t Sample;
};

// False when the message was used; otherwise the diagnostic is printed.
bool ReadMeterFrames(const Frames_t& Frames, MeterFrames_s* pOut);
bool ReadLoudnessFrames(const Frames_t& Frames, LoudnessFrames_s* pOut);
bool ReadLuDspFrames(const Frames_t& Frames, LuDspFrames_s* pOut);
// "GpiStatus": false when the pair was read.
bool ReadGpiStatus(const Frames_t& Frames, GpState_e* pGpi1, GpState_e* pGpi2);

// One frame as the message monitor shows it: JSON re-formatted with an
// indentation of 4 when the whole frame parses, else the text.
std::string FormatMonitoredFrame(const std::string& Frame);
