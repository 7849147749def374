#pragma once
// What every settings listener of the daemon does alike: connect to a port
// of the daemon's address, take one message and let go of it.

#include <czmq.h>

#include <string>

#include "ZmqUtils.h"

// A SUB listener connected to "tcp://<address>:<port>" for one topic.
zsock_t* CreateTcpListener(zloop_t* pLoop, const char* pAddress, const char* pPort, const char* pTopic,
                           pCzmqCallback pHandler);
void DestroyListener(zloop_t* pLoop, zsock_t** ppSocket);

// One message: its topic and its second frame (empty when missing). False
// when a message was taken, true when there was none.
bool ReceiveTopicAndText(zsock_t* pSocket, std::string* pTopic, std::string* pText, bool* pHasText);
