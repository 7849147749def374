#include "JsonParseLoudnessData.h"

#include <czmq.h>

#include <cstdio>

#include "FpZmq.h"

namespace {
int16_t LittleEndian16(zframe_t* pFrame) {
    const byte* pData = zframe_data(pFrame);
    return static_cast<int16_t>(static_cast<uint16_t>(pData[0]) | (static_cast<uint16_t>(pData[1]) << 8));
}
}  // namespace

cJsonParseLoudnessData::cJsonParseLoudnessData(QObject* pParent) : cZmqQtListenerBase(pParent) {}

cJsonParseLoudnessData::~cJsonParseLoudnessData() {
    if (m_bSubscribed) SockUnSubscribe("LoudnessData");
    CloseSocket();
}

void cJsonParseLoudnessData::SetupAndRun(const char* pMainBoardAddress) {
    QByteArray Endpoint = FpZmq::Endpoint(pMainBoardAddress, "4454");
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
    if (zmsg_size(pMessage) < 9) return;
    zframe_t* pFrames[9];
    pFrames[0] = zmsg_first(pMessage);
    for (int i = 1; i < 9; ++i) {
        pFrames[i] = zmsg_next(pMessage);
        if (pFrames[i] == nullptr || zframe_size(pFrames[i]) < 2) return;
    }
    m_Data.MomentaryMax = LittleEndian16(pFrames[1]);
    m_Data.Momentary = LittleEndian16(pFrames[2]);
    m_Data.ShortTerm = LittleEndian16(pFrames[3]);
    m_Data.Integrated = LittleEndian16(pFrames[4]);
    m_Data.Range = LittleEndian16(pFrames[5]);
    m_Data.Programme = LittleEndian16(pFrames[6]);
    // The sender puts the maximum peak before the peak.
    m_Data.Peak = LittleEndian16(pFrames[8]);
    m_Data.PeakMax = LittleEndian16(pFrames[7]);
    emit sigNewLoudnessData(&m_Data);
}
