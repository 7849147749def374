#pragma once
// Reference levels ("HwConfiguration" on port 9987, and the preset's section).

#include <czmq.h>
#include <jansson.h>

#include <cstdint>

void ParseRefCreate(zloop_t* pLoop, const char* pAddress);
void ParseRefCleanup();
int PreparseRefMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
void ParseRefObject(const json_t* pObject);
// The analogue and digital reference levels to apply; true when nothing is
// to be applied (missing, or either value out of range, each reported).
bool ReadRefLevels(const json_t* pObject, int8_t* pAnalog, int8_t* pDigital);
