#include "JsonParseLoudnessData.h"

#include <czmq.h>

#include <cstdio>

#include "FpZmq.h"

cJsonParseLoudnessData::cJsonParseLoudnessData(QObject* pParent) : cZmqQtListenerBase(pParent) {}

cJsonParseLoudnessData::~cJsonParseLoudnessData() {
    if (m_bSubscribed) SockUnSubscribe("LoudnessData");
    CloseSocket();
}

void cJsonParseLoudnessData::SetupAndRun(const char* pMainBoardAddress) {
    QByteArray Endpoint = FpZmq::Endpoint(pMainBoardAddress, "4454");
    // Each message is the whole loudness state: the newest of a tick is enough.
    SetMaxMessageBytes(4096);
    SetMaxMessagesPerTick(1000);
    SetNewestWins("LoudnessData");
    SockInit(Endpoint.constData());
    SockSubscribe("LoudnessData");
    m_bSubscribed = IsSocketReady();
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this, &cJsonParseLoudnessData::sltNewMessage)) {
        std::printf(ZQT_ERROR "Unable to connect signalt to slot in JsonParseLoudnessData().\n");
        return;
    }
    StartPolling(50);
}

void cJsonParseLoudnessData::sltNewMessage(zmsg_t* pMessage) {
    if (pMessage == nullptr) return;
    if (!FpLoudness::ReadFrames(pMessage, &m_Data)) return;
    emit sigNewLoudnessData(&m_Data);
}
