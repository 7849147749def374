/*
 * Sends the meter levels as a binary message of four frames, driven by a timer on the daemon's
 * event loop. Init binds the socket and starts the timer; at each tick UpdateMeters fetches the
 * channel-adjusted data and SendMeterData packs and sends it. Socket, loop and timer number are
 * file-wide, so there is one meter publisher at a time, and cleanup ends the timer before the
 * socket goes.
 */
#include "PublishMeters.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "Contracts/Wire.h"
#include "FpgaMeters.h"
#include "LoopTimers.h"
#include "NetworkUtils.h"
#include "UnitState.h"
#include "ZmqGuard.h"
#include "ZmqUtils.h"

static zsock_t* pMeterPub = nullptr;
static zloop_t* pMeterLoop = nullptr;
static int MeterTimer = -1;

static constexpr int METER_PERIOD_MS = 100;

// Writes 32 bytes from 16 values, low byte first. The unsigned copy keeps the two's complement
// bits for the shift: -2 is 0xFFFE and is written as 0xFE, 0xFF.
static void PackInt16(uint8_t* pOut, const int16_t* pValues) {
    for (int i = 0; i < 16; i++) {
        uint16_t v = static_cast<uint16_t>(pValues[i]);
        pOut[2 * i] = static_cast<uint8_t>(v);
        pOut[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

// PackInt16 has a fixed count and the frames have fixed lengths, so a resized member must stop the
// build rather than shift or cut the levels.
static_assert(sizeof(MeterData_s::Peak) == Wire::MeterData::PeakBytes, "peak frame of MeterData");
static_assert(sizeof(MeterData_s::Average) == Wire::MeterData::AverageBytes, "average frame of MeterData");
static_assert(sizeof(MeterData_s::PhaseIndicator) == Wire::MeterData::PhaseBytes, "phase frame of MeterData");

void SendMeterData(zsock_t* pSocket, const MeterData_s* pData) {
    UNIT_ASSERT(nullptr != pData);
    uint8_t Peak[Wire::MeterData::PeakBytes], Average[Wire::MeterData::AverageBytes],
        Phase[Wire::MeterData::PhaseBytes];
    PackInt16(Peak, pData->Peak);
    PackInt16(Average, pData->Average);
    for (int b = 0; b < 4; b++) Phase[b] = static_cast<uint8_t>(pData->PhaseIndicator >> (8 * b));
    zmsg_t* pMsg = zmsg_new();
    UNIT_ASSERT(nullptr != pMsg);
    // Receivers tell the frames apart by position, and a subscription matches the first one, so
    // the topic must lead and the order must stay.
    zmsg_addstr(pMsg, Wire::MeterData::Topic);
    zmsg_addmem(pMsg, Peak, sizeof(Peak));
    zmsg_addmem(pMsg, Average, sizeof(Average));
    zmsg_addmem(pMsg, Phase, sizeof(Phase));
    // A full queue to a slow subscriber drops this tick's levels, nothing more.
    if (zmsg_send(&pMsg, pSocket) != 0) zmsg_destroy(&pMsg);
}

int UpdateMeters(zloop_t*, int, void*) {
    // A skipped tick still returns 0; in a czmq loop handler -1 would end the whole loop.
    if (GetUnitStatus() != SS_OK || pMeterPub == nullptr) return 0;
    const MeterData_s* pMeterData = cFpgaMeters::GetInstance()->GetChannelAdjustedData();
    UNIT_ASSERT(nullptr != pMeterData);
    SendMeterData(pMeterPub, pMeterData);
    return 0;
}

void JsonPublishMetersInit(const char* pLlip, zloop_t* pLoop, cDevices* pDevices) {
    UNIT_ASSERT(nullptr != pLlip);
    UNIT_ASSERT(nullptr != pLoop);
    UNIT_ASSERT(nullptr != pDevices);
    pMeterLoop = pLoop;
    char Endpoint[TCP_SOCKET_STRING_SIZE + 16];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pLlip, Wire::Ports::Meter.pText);
    pMeterPub = ZmqCreatePublisher();
    UNIT_ASSERT(nullptr != pMeterPub);
    ZmqGuardInstall(pMeterPub);
    int Result = zsock_bind(pMeterPub, "%s", Endpoint);
    if (Result < 0)
        printf("%s:%u JSNHWM ERR: Bind failed for socket %s with result %d.\n", "PublishMeters.cpp", __LINE__,
               Endpoint, Result);
    // Started even when the bind failed; the ticks then send to a socket without subscribers.
    MeterTimer = LoopTimerAdd(pLoop, METER_PERIOD_MS, 0, UpdateMeters, nullptr);
    if (MeterTimer < 0)
        printf("%s:%u JSNHWM ERR: Creation of meter timer failed.\n", "PublishMeters.cpp", __LINE__);
}

void JsonPublishMetersCleanup() {
    // -1 stands for no timer, so cleanup can run without a successful init, or twice.
    if (pMeterLoop != nullptr && MeterTimer >= 0) LoopTimerEnd(pMeterLoop, MeterTimer);
    MeterTimer = -1;
    pMeterLoop = nullptr;
    zsock_destroy(&pMeterPub);
}
