/*
 * Receives the volume knobs' positions as JSON text and sets the master volume or balance in the
 * mix channel set from them. The callback checks the topic, drops a text identical to the last
 * one, has ReadVolumePots turn the array into bytes, and passes each on by its index. The last
 * text is kept in static state, which counts until the socket is destroyed.
 */
#include "ParseVolume.h"

#include <Platform/OutsideText.h>

#include <cstdio>

#include "Contracts/Wire.h"
#include "JsonParseUtils.h"
#include "MixChanSet.h"
#include "ReaderUtils.h"

// The do-while makes both printf calls one statement, so the macro works in an if/else without
// braces, as in ReadVolumePots.
#define VOL_ERR(...)                                               \
    do {                                                           \
        printf("%s:%u JSNHWM ERR: ", "ParseVolume.cpp", __LINE__); \
        printf(__VA_ARGS__);                                       \
    } while (0)

static zloop_t* pVolumeLoop = nullptr;
static zsock_t* pVolumeSub = nullptr;
static std::string LastVolumeText;
static bool HaveLastVolumeText = false;

bool VolumeTextIsRepeat(const std::string& Text) {
    // The whole text counts: a knob's value may stand anywhere in it.
    if (HaveLastVolumeText && Text == LastVolumeText) return true;
    LastVolumeText = Text;
    HaveLastVolumeText = true;
    return false;
}

int ReadVolumePots(const char* pText, uint8_t Values[VOLUME_NUM_POTS]) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pPots = pRoot && json_is_object(pRoot) ? json_object_get(pRoot, "VolumePots") : nullptr;
    if (pPots == nullptr || !json_is_array(pPots)) {
        if (pPots == nullptr)
            VOL_ERR("Volume root is not a JSON object.\n");
        else
            VOL_ERR("Volume object is not a JSON Array\n");
        VOL_ERR(" JSONS: \n -%s\n", OutsideText::Quote(pText).c_str());
        json_decref(pRoot);
        return -1;
    }
    size_t Count = json_array_size(pPots);
    if (Count > VOLUME_NUM_POTS) {
        // One report for all the surplus elements, however many there are.
        VOL_ERR("Index out of range in ParseVolumeMessage: %d\n", VOLUME_NUM_POTS);
        // With 20 elements this names 16 to 19; the first 16 are still used.
        VOL_ERR("Json elements %d to %zu were ignored.\n", VOLUME_NUM_POTS, Count - 1);
    }
    for (size_t i = 0; i < Count && i < VOLUME_NUM_POTS; i++) {
        json_t* pValue = json_array_get(pPots, i);
        // json_integer_value gives 0 for a non-integer, so 40.5 or a string reads as 0 without a
        // report; 256 or -1 is reported and then becomes 0.
        json_int_t v = json_integer_value(pValue);
        if (v < 0 || v > 255) {
            VOL_ERR("Volume out of range in ParseVolumeMessage: %lld\n", static_cast<long long>(v));
            v = 0;
        }
        Values[i] = static_cast<uint8_t>(v);
    }
    json_decref(pRoot);
    return static_cast<int>(Count < VOLUME_NUM_POTS ? Count : VOLUME_NUM_POTS);
}

int ParseVolumeCallback(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    if (Topic != Wire::DisplayManager::VolumeTopic) {
        VOL_ERR("Wrong topic in Parse Vol Message: %s\n", OutsideText::Quote(Topic).c_str());
        return 0;
    }
    // The text is remembered before it is parsed, so a bad text that keeps coming is reported
    // once, until a different one arrives.
    if (VolumeTextIsRepeat(Text)) return 0;
    uint8_t Values[VOLUME_NUM_POTS] = {};
    int Count = ReadVolumePots(Text.c_str(), Values);
    cMixChanSet* pMcs = cMixChanSet::GetInstance();
    for (int i = 0; i < Count; i++) pMcs->SetMasterVolumeBalance(static_cast<uint8_t>(i), Values[i]);
    return 0;
}

void VolumeCreateSocket(zloop_t* pLoop) {
    pVolumeLoop = pLoop;
    const tsTopic Topics[] = {{Wire::DisplayManager::VolumeTopic}};
    pVolumeSub = ZmqCreateListener(pLoop, Wire::HardwareManager::VolumeEndpoint, LCT_CONNECT,
                                   ParseVolumeCallback, 1, Topics, nullptr);
}

void VolumeDestroySocket() {
    DestroyListener(pVolumeLoop, &pVolumeSub);
    // Forgetting the last text lets the first message after a reopen through, even when it is the
    // same as before.
    HaveLastVolumeText = false;
}
