// Reader of the menu's "DolbyZoomPair" (port 5560).
#include "ParseDolbyZoom.h"

#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <string>

#include "Contracts/Wire.h"
#include "Devices.h"
#include "JsonParseUtils.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "ReaderUtils.h"

static zloop_t* pFpLoop = nullptr;
static zsock_t* pFpSub = nullptr;

// Checks the whole request before it changes anything, so a refused text leaves loudness, devices
// and meters as they were.
bool ParseDolbyZoomPair(const char* pText) {
    json_t* pRoot = pText != nullptr ? JsonConvertStringToObject(pText) : nullptr;
    if (pRoot == nullptr) {
        printf("JUTL_ERROR: Dolby zoom pair string could not be parsed.\n\n%s\n\n",
               OutsideText::Quote(pText).c_str());
        return true;
    }
    // Set to a number outside 1..8, so the report below has a defined value to print.
    json_int_t Pair = 0;
    const bool Missing = JsonGetIntAndError("Pair", pRoot, &Pair);
    // Pair is a plain number by now, so the object can go before either way out.
    json_decref(pRoot);
    if (Missing || Pair < 1 || Pair > 8) {
        printf("JUTL_ERROR: Pair number out of range for Dolby Zoom: %lld\n", static_cast<long long>(Pair));
        return true;
    }
    // Loudness is told to stop before the devices switch pairs. The menu counts pairs from 1 and
    // EnterDolbyZoom from 0, so pair 8 is passed as 7.
    cLoudness::GetInstance()->mLuCmd = LU_CMD_STOP;
    cDevices::GetInstance()->EnterDolbyZoom(static_cast<uint8_t>(Pair - 1));
    cMeterStates* pMeterStates = cMeterStates::GetInstance();
    // The channels of the former source no longer apply; ParseZoomCluster fills mlDolbyChannels
    // again from the next layout.
    pMeterStates->mlDolbyChannels = 0;
    pMeterStates->mlValidDolbyData = 0;
    return false;
}

int PreParseFpMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    // A message without a text frame is dropped. The result is not needed here, since
    // ParseDolbyZoomPair has already printed its reason.
    if (HasText) ParseDolbyZoomPair(Text.c_str());
    return 0;
}

void JsonParseFpCreate(zloop_t* pInitLoop, const char* pAddress) {
    UNIT_ASSERT(__null != pInitLoop);
    pFpLoop = pInitLoop;
    pFpSub = CreateTcpListener(pInitLoop, pAddress, Wire::Ports::MenuRequest.pText,
                               Wire::Panels::DolbyZoomPairTopic, PreParseFpMessage);
}

void JsonParseFpDestroy() { DestroyListener(pFpLoop, &pFpSub); }
