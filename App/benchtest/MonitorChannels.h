#pragma once
// The message monitor's 22 channels: one subscriber per message stream of
// the unit, each printing every message once it is started.

#include <czmq.h>

#include <string>

#include "Frames.h"

constexpr int NUM_MON_CHANNELS = 22;
constexpr size_t MON_NAME_MAX = 24;

// Endpoint texts are built from eth0's address; the front-panel peer
// channel listens on both meter boards.
void MonChannelsInit(zloop_t* pLoop, const char* pEth0Address);
void MonChannelsCleanup();
void MonChannelStart(int Index);
void MonChannelStop(int Index);
void MonChannelsStopAll();
bool MonChannelListening(int Index);
const char* MonChannelName(int Index);
const char* MonChannelEndpoint(int Index);
void MonChannelsPrintList();
// Prints a message received on a channel.
void MonChannelPrintMessage(int Index, const Frames_t& Frames);
