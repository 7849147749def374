#include "JsonParseRotaryEncoder.h"

#include <czmq.h>
#include <jansson.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FpJsonUtils.h"
#include "FpZmq.h"

namespace {
// Decimal count text to int16; a text without digits reads as 0 (reported).
int16_t GetEncoderCount(const char* pText)
{
    char* pEnd = nullptr;
    errno = 0;
    const long Value = strtol(pText, &pEnd, 10);
    if (pEnd == pText) {
        printf("JUTL_ERROR: Could not parse %s in GetEncoderCount().\n", pText);
        return 0;
    }
    if (Value > INT16_MAX) return INT16_MAX;
    if (Value < INT16_MIN) return INT16_MIN;
    return int16_t(Value);
}
}  // namespace

cJsonParseRotaryEncoder::cJsonParseRotaryEncoder(QObject* pParent) : cZmqQtListenerBase(pParent)
{
    memset(&Event, 0, sizeof Event);
}

cJsonParseRotaryEncoder::~cJsonParseRotaryEncoder()
{
    if (IsSocketReady()) SockUnSubscribe("EncoderState");
    CloseSocket();
}

void cJsonParseRotaryEncoder::SetupAndRun(const char* pHost, const char* pPort)
{
    SockInit(FpZmq::Endpoint(pHost ? pHost : "", pPort).constData());
    SockSubscribe("EncoderState");
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this,
                 &cJsonParseRotaryEncoder::sltNewMessage)) {
        printf(ZQT_ERROR "Unable to connect signalt to slot in JsonParseWebConfig().\n");
        return;
    }
    StartPolling(10);
}

void cJsonParseRotaryEncoder::sltNewMessage(zmsg_t* pMessage)
{
    if (pMessage == nullptr) return;
    char* pTopic = zmsg_popstr(pMessage);
    char* pText = pTopic ? zmsg_popstr(pMessage) : nullptr;
    if (pText != nullptr) ParseRotaryEncodeData(pText);
    zstr_free(&pText);
    zstr_free(&pTopic);
}

void cJsonParseRotaryEncoder::ParseRotaryEncodeData(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) return;
    const char* pChange = JsonGetString("SwitchChange", pRoot);
    const char* pAbsolute = JsonGetString("SwitchAbsolute", pRoot);
    const char* pCountAbsolute = JsonGetString("CountAbsolute", pRoot);
    const char* pCountChange = JsonGetString("CountChange", pRoot);
    if (pChange == nullptr) {
        printf(ZQT_ERROR "No Switch Change Name.\n");
    } else if (pAbsolute == nullptr) {
        printf(ZQT_ERROR "No Switch Absolute Name.\n");
    } else if (pCountAbsolute == nullptr || pCountChange == nullptr) {
        printf(ZQT_ERROR "Encoder message without its counts dropped.\n");
    } else {
        const int16_t Absolute = GetEncoderCount(pCountAbsolute);
        const int16_t Change = GetEncoderCount(pCountChange);
        if (!(Change == 0 && strcmp(pChange, "SwitchNoAction") == 0)) {
            memset(&Event, 0, sizeof Event);
            Event.CountAbsolute = Absolute;
            Event.CountChange = Change;
            CopyBounded(Event.SwitchChange, pChange, sizeof Event.SwitchChange - 1);
            CopyBounded(Event.SwitchAbsolute, pAbsolute, sizeof Event.SwitchAbsolute - 1);
            emit sigRotaryEncoderEvent(&Event);
        }
    }
    json_decref(pRoot);
}
