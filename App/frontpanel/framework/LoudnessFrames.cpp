/*
 * Decodes a multi-frame loudness message into a record of 16-bit values. ReadFrames first collects
 * and checks the frames, then fills the record, so a bad message cannot leave it half updated.
 */
#include "LoudnessFrames.h"

#include "Contracts/Wire.h"

namespace FpLoudness {

namespace {
int16_t LittleEndian16(zframe_t* pFrame) {
    const byte* pData = zframe_data(pFrame);
    // Bytes 0x1A 0xFF join to 0xFF1A, which is -230 as a signed value, or -23.0 in tenths. The
    // caller guarantees two bytes.
    return static_cast<int16_t>(static_cast<uint16_t>(pData[0]) | (static_cast<uint16_t>(pData[1]) << 8));
}
}  // namespace

bool ReadFrames(zmsg_t* pMessage, LoudnessRawData_t* pOut) {
    constexpr size_t Frames = Wire::LoudnessData::Frames;
    // Extra frames are accepted and ignored.
    if (pMessage == nullptr || pOut == nullptr || zmsg_size(pMessage) < Frames) return false;
    zframe_t* pFrames[Frames];
    // The topic frame only starts the walk; its content is not compared.
    pFrames[0] = zmsg_first(pMessage);
    for (size_t i = 1; i < Frames; ++i) {
        pFrames[i] = zmsg_next(pMessage);
        if (pFrames[i] == nullptr || zframe_size(pFrames[i]) < Wire::LoudnessData::ValueBytes) return false;
    }
    pOut->MomentaryMax = LittleEndian16(pFrames[1]);
    pOut->Momentary = LittleEndian16(pFrames[2]);
    pOut->ShortTerm = LittleEndian16(pFrames[3]);
    pOut->Integrated = LittleEndian16(pFrames[4]);
    pOut->Range = LittleEndian16(pFrames[5]);
    pOut->Programme = LittleEndian16(pFrames[6]);
    // The sender puts the maximum peak before the peak.
    pOut->Peak = LittleEndian16(pFrames[8]);
    pOut->PeakMax = LittleEndian16(pFrames[7]);
    return true;
}

}  // namespace FpLoudness
