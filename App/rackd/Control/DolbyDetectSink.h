#pragma once
// Where the detection results (once a second) and the decoder's valid-data
// flag are sent; the port-5601 publisher installs itself when it has its
// socket, before that nothing is sent. Apart from the detection, so that the
// decoder interface can send its flag without reaching the detection.

#include "DolbyDetectStatus.h"

struct DolbyDetectSink_s {
    void (*pDetect)(const DolbyDetectStatus_e* pDds);
    void (*pValidData)(bool State);
};
void DolbyDetectSetSink(const DolbyDetectSink_s& Sink);
void DolbyDetectSendValidData(bool State);
void DolbyDetectSendStatus(const DolbyDetectStatus_e* pDds);
