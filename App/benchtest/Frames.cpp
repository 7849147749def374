/*
 * Copies a zmq message into strings that own their bytes, then decodes the meter, loudness and GPI
 * streams into the caller's variables. The readers check the topic first, then the frames, and
 * write output only afterwards, so a rejected message leaves the caller's values as they were.
 * Multi-byte numbers are put together byte by byte, lowest first, whatever the byte order of the
 * host.
 */
#include "Frames.h"

#include <Contracts/Wire.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* const FT_ERROR = "FT_ERROR  : ";

bool ReceiveFrames(zsock_t* pSocket, Frames_t* pFrames) {
    zmsg_t* pMsg = zmsg_recv_nowait(pSocket);
    if (pMsg == nullptr) return false;
    pFrames->clear();
    for (zframe_t* pF = zmsg_first(pMsg); pF != nullptr; pF = zmsg_next(pMsg))
        pFrames->emplace_back(reinterpret_cast<const char*>(zframe_data(pF)), zframe_size(pF));
    zmsg_destroy(&pMsg);
    return true;
}

static bool TopicIs(const Frames_t& Frames, const char* pTopic) {
    if (!Frames.empty() && Frames[0] == pTopic) return true;
    // The topic may hold anything; shown up to its first NUL.
    std::printf("%sWrong topic: %s\n", FT_ERROR, Frames.empty() ? "" : Frames[0].c_str());
    return false;
}

// Offset counts bytes, and the caller must have checked that two bytes exist there. The bytes 0x18
// 0xFC give 0xFC18, which is -1000.
static int16_t Int16At(const std::string& F, size_t Offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(F.data()) + Offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

bool ReadMeterFrames(const Frames_t& Frames, MeterFrames_s* pOut) {
    if (!TopicIs(Frames, Wire::MeterData::Topic)) return true;
    // Sixteen values of two bytes make 32, and the sizes must match exactly because the loop below
    // indexes without further checks. Frames after the fourth are ignored.
    if (Frames.size() < 4 || Frames[1].size() != 32 || Frames[2].size() != 32 || Frames[3].size() != 4) {
        std::printf("%sMeter data has an empty frame.\n", FT_ERROR);
        return true;
    }
    for (size_t i = 0; i < 16; i++) {
        pOut->Peak[i] = Int16At(Frames[1], 2 * i);
        pOut->Average[i] = Int16At(Frames[2], 2 * i);
    }
    const auto* p = reinterpret_cast<const unsigned char*>(Frames[3].data());
    pOut->PhaseWord = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                      static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return false;
}

bool ReadLoudnessFrames(const Frames_t& Frames, LoudnessFrames_s* pOut) {
    if (!TopicIs(Frames, Wire::LoudnessData::Topic)) return true;
    bool Short = Frames.size() < 9;
    // Testing Short first keeps Frames[i] from being touched when there are fewer than nine
    // frames. Longer frames pass, but only their first two bytes are used.
    for (size_t i = 1; !Short && i < 9; i++) Short = Frames[i].size() < 2;
    if (Short) {
        std::printf("%sLoudness data has an empty frame.\n", FT_ERROR);
        return true;
    }
    for (size_t i = 0; i < 8; i++) pOut->Value[i] = Int16At(Frames[i + 1], 0);
    return false;
}

bool ReadLuDspFrames(const Frames_t& Frames, LuDspFrames_s* pOut) {
    if (!TopicIs(Frames, Wire::LoudnessDspData::Topic)) return true;
    if (Frames.size() < 3 || Frames[1].size() != 2 || Frames[2].size() != 8) {
        std::printf("%sLoudness DSP data has an empty frame.\n", FT_ERROR);
        return true;
    }
    // The cast undoes the sign: the bytes 0xFF 0xFF come back as -1 and are stored as 65535.
    pOut->Peak = static_cast<uint16_t>(Int16At(Frames[1], 0));
    const auto* p = reinterpret_cast<const unsigned char*>(Frames[2].data());
    uint64_t Sample = 0;
    // Runs from the last byte to the first, so p[0] ends up lowest: 01 02 followed by six zero
    // bytes gives 0x0201, or 513.
    for (int b = 7; b >= 0; b--) Sample = Sample << 8 | p[b];
    pOut->Sample = Sample;
    return false;
}

// A missing key, a value that is not a string and an unlisted word all give GP_UNKNOWN. pText
// belongs to the JSON tree, so it is used only while the caller holds the root.
static GpState_e GpiOf(json_t* pjRoot, const char* pKey) {
    const char* pText = json_string_value(json_object_get(pjRoot, pKey));
    if (pText == nullptr) return GP_UNKNOWN;
    if (std::strcmp(pText, "Closed") == 0) return GP_CLOSED;
    if (std::strcmp(pText, "Open") == 0) return GP_OPEN;
    return GP_UNKNOWN;
}

bool ReadGpiStatus(const Frames_t& Frames, GpState_e* pGpi1, GpState_e* pGpi2) {
    if (Frames.empty() || Frames[0] != Wire::HardwareManager::GpiStatusTopic) {
        std::printf("%sGpi unexpected topic.\n", FT_ERROR);
        return true;
    }
    if (Frames.size() < 2) return true;
    json_t* pjRoot = json_loadb(Frames[1].data(), Frames[1].size(), 0, nullptr);
    if (pjRoot == nullptr) return true;
    *pGpi1 = GpiOf(pjRoot, "xGpi1");
    *pGpi2 = GpiOf(pjRoot, "xGpi2");
    json_decref(pjRoot);
    return false;
}

std::string FormatMonitoredFrame(const std::string& Frame) {
    // Strict: the whole frame must be one JSON value, nothing after it.
    json_t* pjValue = json_loadb(Frame.data(), Frame.size(), JSON_DECODE_ANY, nullptr);
    if (pjValue != nullptr) {
        // JSON_ENCODE_ANY matches the decoding flag; without it a bare number or string would
        // parse but not print.
        char* pText = json_dumps(pjValue, JSON_INDENT(4) | JSON_ENCODE_ANY);
        json_decref(pjValue);
        if (pText != nullptr) {
            std::string Out = "\n" + std::string(pText) + "\n\n";
            free(pText);
            return Out;
        }
    }
    // Text as it came, but nothing a terminal would act on.
    std::string Shown;
    Shown.reserve(Frame.size());
    // The unsigned type lets bytes from 0x80 up pass, which keeps UTF-8 text intact, while an
    // escape (0x1b) becomes a dot.
    for (unsigned char C : Frame)
        Shown.push_back((C >= 0x20 && C != 0x7f) || C == '\n' || C == '\t' ? static_cast<char>(C) : '.');
    return Shown + "\n\n";
}
