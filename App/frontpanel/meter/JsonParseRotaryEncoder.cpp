/*
 * Receives encoder messages, checks the topic frame exactly, and parses the text frame behind it
 * into one member record that is then signalled. SetupAndRun starts polling only after the slot is
 * connected.
 */
#include "JsonParseRotaryEncoder.h"

#include <Contracts/Wire.h>
#include <czmq.h>

#include <cstdio>
#include <cstring>

#include "FpZmq.h"
#include "MeterFrames.h"

cJsonParseRotaryEncoder::cJsonParseRotaryEncoder(QObject* pParent) : cZmqQtListenerBase(pParent) {
    memset(&Event, 0, sizeof Event);
}

cJsonParseRotaryEncoder::~cJsonParseRotaryEncoder() {
    if (IsSocketReady()) SockUnSubscribe(Wire::HardwareManager::EncoderStateTopic);
    CloseSocket();
}

void cJsonParseRotaryEncoder::SetupAndRun(const char* pHost, const char* pPort) {
    // Each event is a change of count: all are taken, none replaced.
    SetMaxMessageBytes(4096);
    SetMaxMessagesPerTick(1000);
    SockInit(FpZmq::Endpoint(pHost ? pHost : "", pPort).constData());
    SockSubscribe(Wire::HardwareManager::EncoderStateTopic);
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this,
                 &cJsonParseRotaryEncoder::sltNewMessage)) {
        printf(ZQT_ERROR "Unable to connect signalt to slot in JsonParseWebConfig().\n");
        return;
    }
    StartPolling(10);
}

void cJsonParseRotaryEncoder::sltNewMessage(zmsg_t* pMessage) {
    if (pMessage == nullptr) return;
    // zmsg_first only looks at the frame and leaves it in the message, so the first pop below
    // still returns the topic.
    zframe_t* pTopicFrame = zmsg_first(pMessage);
    // The subscription also lets longer topics through.
    const size_t TopicBytes = strlen(Wire::HardwareManager::EncoderStateTopic);
    // Frame data has no terminating zero, so the size is compared first and memcmp then stays
    // inside the frame.
    if (pTopicFrame == nullptr || zframe_size(pTopicFrame) != TopicBytes ||
        memcmp(zframe_data(pTopicFrame), Wire::HardwareManager::EncoderStateTopic, TopicBytes) != 0)
        return;
    // Each popped string belongs to this method. The text is popped only if the topic was, and
    // zstr_free accepts a string that is null.
    char* pTopic = zmsg_popstr(pMessage);
    char* pText = pTopic ? zmsg_popstr(pMessage) : nullptr;
    if (pText != nullptr) ParseRotaryEncodeData(pText);
    zstr_free(&pText);
    zstr_free(&pTopic);
}

void cJsonParseRotaryEncoder::ParseRotaryEncodeData(const char* pText) {
    if (MeterFrames::ReadEncoderState(pText, &Event)) emit sigRotaryEncoderEvent(&Event);
}
