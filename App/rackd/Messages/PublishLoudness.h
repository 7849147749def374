#pragma once
// The loudness publisher on 127.0.0.1:4444: samples, programme, commands and
// configuration for the loudness calculation.

#include <czmq.h>

#include <cstdint>

#include "Loudness.h"

class cDevices;

void JsonPublishLoudnessInit(const char* pLlip, zloop_t* pLoop, cDevices* pDevices);
// The same socket on any endpoint (true when it cannot be bound); binding
// installs the publisher in the loudness state machine.
bool JsonPublishLoudnessBind(const char* pEndpoint);
void JsonPublishLoudnessCleanup();

void PublishLoudnessData(uint16_t TruePeak, uint64_t Sample);
void PublishLoudnessClusterNo(uint32_t Cluster, bool Origin);
// Only LU_CMD_STOP .. LU_CMD_RESET are sent; other codes are reported.
void PublishLoudnessCommand(LuCmd_e Cmd, bool Origin);
void PublishLoudnessConfiguration(const LoudnessConf_s& Conf);
// The word sent for a command, or null.
const char* LoudnessCommandText(LuCmd_e Cmd);
