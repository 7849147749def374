#pragma once
// The port-5601 publisher: "DolbyDetected", "DolbyValidData", and the TCP
// socket of the versions message.

#include <czmq.h>

#include "DolbyDetectStatus.h"

// Binds the socket and installs the publisher in the Dolby detection.
void DolbyDetectPublisherCreate(const char* pAddress);
void DolbyDetectPublisherDestroyZsock();
// Sends the detection and the decoder's valid-data flag on a socket made
// elsewhere (a test's); the caller keeps it. Null stops sending.
void DolbyDetectPublisherSet(zsock_t* pSocket);
void PublishDolbyDetect(const DolbyDetectStatus_e* pDds);
void PublishDolbyValidData(bool State);
// The JSON array text of 16 statuses (the caller frees it); null on failure.
char* CreateDetectString(const DolbyDetectStatus_e* pDds);
