/*
 * Subscribes to the loudness topic, decodes each delivered message into one member record and
 * signals that record. SetupAndRun sets the limits, opens the socket, connects the slot and starts
 * polling last, so no message is polled before the slot is connected.
 */
#include "JsonParseLoudnessData.h"

#include <Contracts/Wire.h>
#include <czmq.h>

#include <cstdio>

#include "FpZmq.h"

cJsonParseLoudnessData::cJsonParseLoudnessData(QObject* pParent) : cZmqQtListenerBase(pParent) {}

cJsonParseLoudnessData::~cJsonParseLoudnessData() {
    // The flag is set only when the socket was ready after subscribing, so a listener that never
    // ran skips this.
    if (m_bSubscribed) SockUnSubscribe(Wire::LoudnessData::Topic);
    CloseSocket();
}

void cJsonParseLoudnessData::SetupAndRun(const char* pMainBoardAddress) {
    QByteArray Endpoint = FpZmq::Endpoint(pMainBoardAddress, Wire::Ports::LoudnessReading.pText);
    // Each message is the whole loudness state: the newest of a tick is enough.
    SetMaxMessageBytes(4096);
    SetMaxMessagesPerTick(1000);
    SetNewestWins(Wire::LoudnessData::Topic);
    SockInit(Endpoint.constData());
    SockSubscribe(Wire::LoudnessData::Topic);
    m_bSubscribed = IsSocketReady();
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this,
                 &cJsonParseLoudnessData::sltNewMessage)) {
        std::printf(ZQT_ERROR "Unable to connect signalt to slot in JsonParseLoudnessData().\n");
        return;
    }
    StartPolling(50);
}

void cJsonParseLoudnessData::sltNewMessage(zmsg_t* pMessage) {
    if (pMessage == nullptr) return;
    // A malformed message leaves the previous readings in place and emits nothing.
    if (!FpLoudness::ReadFrames(pMessage, &m_Data)) return;
    emit sigNewLoudnessData(&m_Data);
}
