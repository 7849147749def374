#pragma once
// The console's subscribers: a SUB socket read from the loop, each message
// handed on as its frames. Set-up failures end the process.

#include <czmq.h>

#include <string>
#include <vector>

#include "Frames.h"

using FrameHandler_fn = void(const Frames_t& Frames, void* pArg);

// Subscribed to pTopic (nullptr: to nothing yet) and connected to every
// endpoint; pHandler gets each message with pArg.
zsock_t* OpenFrameReader(zloop_t* pLoop, const std::vector<std::string>& Endpoints, const char* pTopic,
                         FrameHandler_fn* pHandler, void* pArg = nullptr);
// Takes the socket off the loop and destroys it; nothing when it is null.
void CloseFrameReader(zloop_t* pLoop, zsock_t** ppSocket);
