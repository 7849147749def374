/*
 * Receives binary meter frames, decodes them into one member record and announces that record by
 * signal. SetupAndRun sets the limits, opens and subscribes the socket, connects the slot and
 * starts polling last.
 */
#include "JsonParseMeterData.h"

#include <Contracts/Wire.h>
#include <czmq.h>

#include <cstdio>

#include "FpZmq.h"
#include "MeterFrames.h"

cJsonParseMeterData::cJsonParseMeterData(QObject* pParent) : cZmqQtListenerBase(pParent) {
    // All 16 meters start at -9900, so a reader of Data() before the first message doesn't see 0
    // as a level.
    for (int i = 0; i < 16; ++i) {
        MeterData.Average[i] = -9900;
        MeterData.Peak[i] = -9900;
    }
    MeterData.PhaseWord = 0;
}

cJsonParseMeterData::~cJsonParseMeterData() {
    if (IsSocketReady()) SockUnSubscribe(Wire::MeterData::Topic);
    CloseSocket();
}

void cJsonParseMeterData::SetupAndRun(const char* pHost, const char* pPort) {
    // Each message is the whole meter state: the newest of a tick is enough.
    SetMaxMessageBytes(4096);
    SetMaxMessagesPerTick(1000);
    SetNewestWins(Wire::MeterData::Topic);
    SockInit(FpZmq::Endpoint(pHost ? pHost : "", pPort).constData());
    SockSubscribe(Wire::MeterData::Topic);
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this, &cJsonParseMeterData::sltNewMessage)) {
        printf(ZQT_ERROR "Unable to connect signalt to slot in JsonParseWebConfig().\n");
        return;
    }
    StartPolling(10);
}

void cJsonParseMeterData::sltNewMessage(zmsg_t* pMessage) {
    // The signal carries the address of the member, which the next good message overwrites; a
    // rejected message emits nothing.
    if (MeterFrames::ReadMeterData(pMessage, &MeterData)) emit sigNewMeterData(&MeterData);
}
