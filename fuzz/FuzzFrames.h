#pragma once
// Cuts a fuzz input into message frames, each a length byte and that many
// bytes (fewer at the end of the input), and appends them to a message.

#include <czmq.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<std::vector<uint8_t>> FuzzSplitFrames(const uint8_t* pData, size_t Size,
                                                         zmsg_t* pMessage) {
    std::vector<std::vector<uint8_t>> Frames;
    size_t At = 0;
    while (At < Size) {
        size_t Len = pData[At++];
        if (Len > Size - At) Len = Size - At;
        Frames.emplace_back(pData + At, pData + At + Len);
        zmsg_addmem(pMessage, pData + At, Len);
        At += Len;
    }
    return Frames;
}
