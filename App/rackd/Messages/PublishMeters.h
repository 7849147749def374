#pragma once
// "MeterData" on port 5558 every 100 ms while the unit status is "Ok".

#include <czmq.h>

class cDevices;
struct MeterData_s;

void JsonPublishMetersInit(const char* pLlip, zloop_t* pLoop, cDevices* pDevices);
void JsonPublishMetersCleanup();
int UpdateMeters(zloop_t* pLoop, int TimerId, void* pArg);
// Sends one "MeterData" message on the publisher (also used by tests).
void SendMeterData(zsock_t* pSocket, const MeterData_s* pData);
