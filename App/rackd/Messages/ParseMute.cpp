/*
 * Turns a panel's mute message into user mutes per channel. The loop calls
 * ParseDisplayControlMuteMessage for an arriving message; it compares the topic, has ReadMuteArray
 * pack the JSON array into a 16-bit mask, and passes the bits one by one to cMixChanSet. The
 * create and destroy functions share the static loop and socket pointers, which track a single
 * listener.
 */
#include "ParseMute.h"

#include <cstdio>
#include <string>

#include "Contracts/Wire.h"
#include "JsonParseUtils.h"
#include "MixChanSet.h"
#include "ReaderUtils.h"

static zloop_t* pMuteLoop = nullptr;
static zsock_t* pMuteSub = nullptr;

int ReadMuteArray(const char* pText, uint16_t* pMutes) {
    *pMutes = 0;
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr || !json_is_object(pRoot)) {
        printf("%s:%u JSNHWM ERR: Mute message is not a JSON object.\n", "ParseMute.cpp", __LINE__);
        json_decref(pRoot);
        return -1;
    }
    json_t* pArray = json_object_get(pRoot, "QORmute_status");
    if (pArray == nullptr || !json_is_array(pArray)) {
        printf("%s:%u JSNHWM ERR: Mute message does not contain a mute array.\n", "ParseMute.cpp", __LINE__);
        json_decref(pRoot);
        return -1;
    }
    size_t Count = json_array_size(pArray);
    if (Count > 16) Count = 16;
    for (size_t i = 0; i < Count; i++) {
        json_t* pValue = json_array_get(pArray, i);
        json_int_t v = json_is_integer(pValue) ? json_integer_value(pValue) : 0;
        // Both 1 and 2 mute; other numbers and non-integers leave the bit clear. [0, 1, 2] returns
        // 3 with a mask of 6.
        if (v == 1 || v == 2) *pMutes = static_cast<uint16_t>(*pMutes | (1u << i));
    }
    json_decref(pRoot);
    return static_cast<int>(Count);
}

int ParseDisplayControlMuteMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    if (Topic != Wire::Panels::MuteStatusTopic) return 0;
    uint16_t Mutes = 0;
    int Count = ReadMuteArray(Text.c_str(), &Mutes);
    cMixChanSet* pMcs = cMixChanSet::GetInstance();
    // Channels past the array's end keep their mute, and a Count of -1 skips the loop, so bad
    // input changes nothing.
    for (int i = 0; i < Count; i++) pMcs->SetUserMute(static_cast<uint8_t>(i), (Mutes >> i) & 1);
    return 0;
}

void JsonParseMuteCreate(zloop_t* pLoop, const char* pAddress) {
    pMuteLoop = pLoop;
    pMuteSub = CreateTcpListener(pLoop, pAddress, Wire::Ports::PanelMute.pText, Wire::Panels::MuteStatusTopic,
                                 ParseDisplayControlMuteMessage);
}

void JsonParseMuteDestroy() { DestroyListener(pMuteLoop, &pMuteSub); }
