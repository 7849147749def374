/*
 * Keeps one pair of callbacks and forwards each result to its own, dropping it while that callback
 * is null.
 */
#include "DolbyDetectSink.h"

static DolbyDetectSink_s Sink = {nullptr, nullptr};

void DolbyDetectSetSink(const DolbyDetectSink_s& New) { Sink = New; }

void DolbyDetectSendValidData(bool State) {
    if (Sink.pValidData != nullptr) Sink.pValidData(State);
}

void DolbyDetectSendStatus(const DolbyDetectStatus_e* pDds) {
    if (Sink.pDetect != nullptr) Sink.pDetect(pDds);
}
