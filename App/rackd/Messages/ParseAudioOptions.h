#pragma once
// "AudioOptions" from the menu application on port 5559.

#include <czmq.h>

#include "AudioOptions.h"

struct AudioOptionsMsg_s {
    bool HasCut, Cut;
    bool HasPhaseReverse, PhaseReverse;
    bool HasBoost;
    int8_t Boost;
    bool HasDim;
    int8_t Dim;  // 0..DIM_MAX_DB
    bool HasMono;
    MonoDetails_t Mono;
};

void JsonParseAudioOptionsCreate(zloop_t* pLoop, const char* pAddress);
void JsonParseAudioOptionsDestroy();
int ParseDisplayControlAudioOptionsMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
// False with the options of the text; true after reporting bad input.
bool ReadAudioOptions(const char* pText, AudioOptionsMsg_s* pMsg);
