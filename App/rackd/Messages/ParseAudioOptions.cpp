/*
 * Reads "AudioOptions" messages and applies them to the cAudioOptions singleton. The socket
 * callback checks the topic, ReadAudioOptions turns the JSON text into a struct with a Has flag
 * for each option, and the callback then sets the flagged options and calls Update once. Options
 * that were not sent therefore keep their present values. The loop and socket are remembered at
 * creation because the listener needs both to be taken down.
 */
#include "ParseAudioOptions.h"

#include <Platform/OutsideText.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Contracts/Wire.h"
#include "JsonParseUtils.h"
#include "PresetParser.h"
#include "ReaderUtils.h"

// The do-while makes the two printf calls one statement, so the macro can stand in an if without
// braces. __LINE__ gives the line of the use.
#define AO_LOG(...)                                                         \
    do {                                                                    \
        printf("%s:%u Audio option : ", "ParseAudioOptions.cpp", __LINE__); \
        printf(__VA_ARGS__);                                                \
    } while (0)

static zloop_t* pOptionsLoop = nullptr;
static zsock_t* pOptionsSub = nullptr;

// Limits before the cast, since the cast alone would wrap: 300 limited to 0..1 gives 1, whereas a
// bare cast to int8_t would give 44. Low and High must themselves fit int8_t.
static int8_t Narrow(json_int_t Value, int Low, int High) {
    return static_cast<int8_t>(Value < Low ? Low : (Value > High ? High : Value));
}

bool ReadAudioOptions(const char* pText, AudioOptionsMsg_s* pMsg) {
    *pMsg = AudioOptionsMsg_s{};
    // Zeroing is not enough for Mono: channel numbers are zero-based, so 0 would name the first
    // channel instead of none.
    pMsg->Mono = MonoDetails_t{MONO_NONE, MONO_NO_CHANNEL, OPA_NONE};
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr || !json_is_object(pRoot)) {
        printf("%s:%u JSNHWM ERR: AudioOptions message is not a JSON object.\n", "ParseAudioOptions.cpp",
               __LINE__);
        json_decref(pRoot);
        return true;
    }
    bool Flag = false;
    json_int_t Value = 0;
    // The getters return true on failure, hence the negation; a Has flag is set only when its
    // member was read.
    if (!JsonGetBooleanAndError("Cut", pRoot, &Flag)) {
        pMsg->HasCut = true;
        pMsg->Cut = Flag;
    }
    if (!JsonGetBooleanAndError("PhaseReverse", pRoot, &Flag)) {
        pMsg->HasPhaseReverse = true;
        pMsg->PhaseReverse = Flag;
        AO_LOG("PhaseReverse = %d \n", Flag ? 1 : 0);
    }
    if (!JsonGetIntAndError("Boost", pRoot, &Value)) {
        pMsg->HasBoost = true;
        // The struct gets the limited value, while the log line shows the number as it was sent.
        pMsg->Boost = Narrow(Value, 0, 1);
        AO_LOG("Boost = %lld \n", static_cast<long long>(Value));
    }
    if (!JsonGetIntAndError("Dim", pRoot, &Value)) {
        pMsg->HasDim = true;
        pMsg->Dim = Narrow(Value, 0, DIM_MAX_DB);
        AO_LOG("Dim = %lld \n", static_cast<long long>(Value));
    }
    json_t* pMono = JsonGetObject("Mono", pRoot);
    if (pMono != nullptr && json_is_object(pMono)) {
        pMsg->HasMono = true;
        const char* pType = JsonGetString("Type", pMono);
        // A missing type counts as "None", and any text other than "None" and "Cluster" selects a
        // single channel.
        if (pType == nullptr || strcmp(pType, "None") == 0)
            pMsg->Mono.Type = MONO_NONE;
        else if (strcmp(pType, "Cluster") == 0)
            pMsg->Mono.Type = MONO_CLUSTER;
        else
            pMsg->Mono.Type = MONO_CHANNEL;
        AO_LOG("MonoType = %s \n", OutsideText::Quote(pType).c_str());
        const char* pSpeaker = JsonGetString("SpeakerAssignment", pMono);
        pMsg->Mono.SpeakerAssignment = ParseOutputAssignmentString(pSpeaker, nullptr);
        AO_LOG("pSpeakerAssignment = %s \n", OutsideText::Quote(pSpeaker).c_str());
        // Meters are numbered from 1 and channels from 0: meter 16 becomes channel 15, while 0 or
        // 17 gives MONO_NO_CHANNEL.
        json_int_t MeterNo = JsonGetInt("MeterNo", pMono);
        pMsg->Mono.ChannelNo =
            (MeterNo >= 1 && MeterNo <= 16) ? static_cast<uint8_t>(MeterNo - 1) : MONO_NO_CHANNEL;
        AO_LOG("ChannelNo = %lld \n", static_cast<long long>(MeterNo));
    }
    json_decref(pRoot);
    return false;
}

// Returns 0 for refused messages as well, so bad input never ends the loop.
int ParseDisplayControlAudioOptionsMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    if (Topic != Wire::Panels::AudioOptionsTopic) return 0;
    AO_LOG("%s\n", OutsideText::Quote(Text, 256).c_str());
    AudioOptionsMsg_s Msg;
    if (ReadAudioOptions(Text.c_str(), &Msg)) return 0;
    cAudioOptions* pOptions = cAudioOptions::GetInstance();
    if (Msg.HasCut) pOptions->Cut(Msg.Cut);
    if (Msg.HasPhaseReverse) pOptions->PhaseReverse(Msg.PhaseReverse);
    if (Msg.HasBoost) pOptions->Boost(Msg.Boost);
    if (Msg.HasDim) pOptions->Dim(Msg.Dim);
    if (Msg.HasMono) pOptions->Mono(Msg.Mono);
    // Called once, after all the options of the message are set.
    pOptions->Update();
    return 0;
}

void JsonParseAudioOptionsCreate(zloop_t* pLoop, const char* pAddress) {
    pOptionsLoop = pLoop;
    pOptionsSub = CreateTcpListener(pLoop, pAddress, Wire::Ports::PanelMute.pText,
                                    Wire::Panels::AudioOptionsTopic, ParseDisplayControlAudioOptionsMessage);
}

void JsonParseAudioOptionsDestroy() { DestroyListener(pOptionsLoop, &pOptionsSub); }
