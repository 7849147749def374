#include "JsonParseMeterData.h"

#include <czmq.h>
#include <cstdio>

#include "FpZmq.h"

namespace {
constexpr size_t LevelFrameBytes = 32;
constexpr size_t PhaseFrameBytes = 4;

void ReadLevels(const zframe_t* pFrame, int16_t* pLevels)
{
    const byte* p = zframe_data(const_cast<zframe_t*>(pFrame));
    for (int i = 0; i < 16; ++i) pLevels[i] = int16_t(uint16_t(p[2 * i] | (p[2 * i + 1] << 8)));
}
}  // namespace

cJsonParseMeterData::cJsonParseMeterData(QObject* pParent) : cZmqQtListenerBase(pParent)
{
    for (int i = 0; i < 16; ++i) {
        MeterData.Average[i] = -9900;
        MeterData.Peak[i] = -9900;
    }
    MeterData.PhaseWord = 0;
}

cJsonParseMeterData::~cJsonParseMeterData()
{
    if (IsSocketReady()) SockUnSubscribe("MeterData");
    CloseSocket();
}

void cJsonParseMeterData::SetupAndRun(const char* pHost, const char* pPort)
{
    SockInit(FpZmq::Endpoint(pHost ? pHost : "", pPort).constData());
    SockSubscribe("MeterData");
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this, &cJsonParseMeterData::sltNewMessage)) {
        printf(ZQT_ERROR "Unable to connect signalt to slot in JsonParseWebConfig().\n");
        return;
    }
    StartPolling(10);
}

void cJsonParseMeterData::sltNewMessage(zmsg_t* pMessage)
{
    if (pMessage == nullptr) return;
    zframe_t* pTopic = zmsg_first(pMessage);
    zframe_t* pPeak = pTopic ? zmsg_next(pMessage) : nullptr;
    zframe_t* pAverage = pPeak ? zmsg_next(pMessage) : nullptr;
    zframe_t* pPhase = pAverage ? zmsg_next(pMessage) : nullptr;
    if (pPhase == nullptr) return;
    // Fixed-size frames: anything else is not a meter message we can read.
    if (zframe_size(pPeak) != LevelFrameBytes || zframe_size(pAverage) != LevelFrameBytes ||
        zframe_size(pPhase) != PhaseFrameBytes) {
        printf(ZQT_ERROR "MeterData frames of %zu, %zu and %zu bytes dropped (expected 32, 32 and 4).\n",
               zframe_size(pPeak), zframe_size(pAverage), zframe_size(pPhase));
        return;
    }
    ReadLevels(pPeak, MeterData.Peak);
    ReadLevels(pAverage, MeterData.Average);
    const byte* p = zframe_data(pPhase);
    MeterData.PhaseWord = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    emit sigNewMeterData(&MeterData);
}
