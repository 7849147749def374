/*
 * Reads speaker settings from JSON and applies those that are present. The work is split in two:
 * ReadSpeakerSettings only fills a SpeakerSettings_s, and ParseSpeakerObject then sends the delay
 * to the FPGA mixer and the tone, low cut and mute mode to the amplifiers. Messages from the
 * socket pass through PreparseSpeakerMsg, while a preset's section goes to ParseSpeakerObject
 * directly.
 */
#include "ParseSpeaker.h"

#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AmpInterface.h"
#include "Contracts/Wire.h"
#include "FpgaMixer.h"
#include "JsonParseUtils.h"
#include "ReaderUtils.h"

static zloop_t* pSpeakerLoop = nullptr;
static zsock_t* pSpeakerSub = nullptr;

// A tone-control value in dB, kept within what a signed byte holds.
static int8_t ToneDb(json_int_t Value) {
    if (Value < -128) return -128;
    if (Value > 127) return 127;
    return static_cast<int8_t>(Value);
}

// Starts from nothing set, so a missing or unreadable key leaves its Has flag false and the
// setting in force is kept. The JSON helpers return true on failure, hence the negated tests.
void ReadSpeakerSettings(const json_t* pObject, SpeakerSettings_s* pS) {
    *pS = SpeakerSettings_s{false, 0, false, 0, false, 0, false, false, SMM_UNCHANGED};
    json_t* pObj = const_cast<json_t*>(pObject);
    json_int_t Value = 0;
    if (!JsonGetIntAndError("DelayMs", pObj, &Value)) {
        // With the limit of 170, a request for 300 gives 170; narrowed first, it would wrap to 44.
        pS->HasDelay = true;
        // Limited before narrowing, so a large delay is the longest one.
        pS->DelayMs =
            static_cast<uint8_t>(Value < 0 ? 0 : (Value > SPEAKER_DELAY_MAX ? SPEAKER_DELAY_MAX : Value));
    }
    if (!JsonGetIntAndError("TrebleDb", pObj, &Value)) {
        pS->HasTreble = true;
        pS->TrebleDb = ToneDb(Value);
    }
    if (!JsonGetIntAndError("BassDb", pObj, &Value)) {
        pS->HasBass = true;
        pS->BassDb = ToneDb(Value);
    }
    bool On = false;
    if (!JsonGetBooleanAndError("LowCutOn", pObj, &On)) {
        pS->HasLowCut = true;
        pS->LowCutOn = On;
    }
    // The option must match one of the three texts exactly; an unknown one is reported and leaves
    // SMM_UNCHANGED.
    const char* pMute = JsonGetString("SpeakerMute", pObj);
    if (pMute != nullptr) {
        if (strcmp(pMute, "Mute with Headphone Insertion") == 0)
            pS->Mute = SMM_WITH_HEADPHONE;
        else if (strcmp(pMute, "Never Mute") == 0)
            pS->Mute = SMM_NEVER;
        else if (strcmp(pMute, "Always Mute") == 0)
            pS->Mute = SMM_ALWAYS;
        else
            printf("JUTL_ERROR: Unknown speaker mute option: %s\n", OutsideText::Quote(pMute).c_str());
    }
}

void ParseSpeakerObject(const json_t* pObject) {
    SpeakerSettings_s S;
    ReadSpeakerSettings(pObject, &S);
    if (S.HasDelay) cFpgaMixer::GetInstance()->WriteSpeakerDelay(S.DelayMs);
    cAmpInterface* pAmps = cAmpInterface::GetInstance();
    if (S.HasTreble) pAmps->SetTreble(S.TrebleDb);
    if (S.HasBass) pAmps->SetBass(S.BassDb);
    if (S.HasLowCut) pAmps->SetLowCutOn(S.LowCutOn);
    switch (S.Mute) {
        case SMM_WITH_HEADPHONE:
            // Following the headphones means that neither override holds, so both are cleared.
            pAmps->SetSpeakersAlwaysOn(false);
            pAmps->SetSpeakersAlwaysMuted(false);
            break;
        case SMM_NEVER:
            pAmps->SetSpeakersAlwaysOn(true);
            break;
        case SMM_ALWAYS:
            pAmps->SetSpeakersAlwaysMuted(true);
            break;
        default:
            break;
    }
}

int PreparseSpeakerMsg(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    // The subscription also lets longer topics through.
    if (Topic != Wire::WebServer::SpeakersTopic) return 0;
    json_t* pRoot = HasText ? JsonConvertStringToObject(Text.c_str()) : nullptr;
    // Valid JSON that is not an object, such as an array, is dropped here without effect.
    if (pRoot != nullptr && json_is_object(pRoot)) ParseSpeakerObject(pRoot);
    json_decref(pRoot);
    return 0;
}

void JsonParseFpSpeakerCreate(zloop_t* pLoop, const char* pAddress) {
    UNIT_ASSERT(nullptr != pLoop);
    pSpeakerLoop = pLoop;
    pSpeakerSub = CreateTcpListener(pLoop, pAddress, Wire::Ports::Web.pText, Wire::WebServer::SpeakersTopic,
                                    PreparseSpeakerMsg);
}

void JsonParseFpSpeakerCleanup() { DestroyListener(pSpeakerLoop, &pSpeakerSub); }
