#include "JsonParseToneInfo.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "MeterTypes.h"
#include "ZmqQtListenerBase.h"

cJsonParseToneInfo::cJsonParseToneInfo(QObject* pParent) : QObject(pParent)
{
    memset(&Tone, 0, sizeof Tone);
}

void cJsonParseToneInfo::Parse(const char* pText)
{
    if (pText == nullptr) {
        printf(ZQT_ERROR "Tone Control Info object is null.\n");
        return;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Tone Control is not a JSON Object\n");
    const int Display = int(JsonGetInt("Display", pRoot));
    const int32_t Bass = int32_t(JsonGetInt("BassDb", pRoot));
    const int32_t Treble = int32_t(JsonGetInt("TrebleDb", pRoot));
    const int32_t Delay = int32_t(JsonGetInt("DelayMs", pRoot));
    const bool AlwaysOn = JsonGetBoolean("AlwaysOn", pRoot);
    const char* pSpeakerMute = JsonGetString("SpeakerMute", pRoot);
    if (pSpeakerMute != nullptr) {
        Tone.TrebleDb = Treble;
        Tone.BassDb = Bass;
        Tone.DelayMs = Delay;
        Tone.AlwaysOn = AlwaysOn;
        Tone.LowCutOn = JsonGetBoolean("LowCutOn", pRoot);
#ifdef PANELMETER_B
        Tone.OriginFromFP = false;
#else
        Tone.OriginFromFP = JsonGetBoolean("OriginFromFP", pRoot);
#endif
        Tone.Save = JsonGetBoolean("Save", pRoot);
        CopyBounded(Tone.SpeakerMute, pSpeakerMute, sizeof Tone.SpeakerMute - 1);
        emit sigNewToneInfoData(&Tone, Display);
    }
    json_decref(pRoot);
}

void cJsonParseToneInfo::ParseFlatTone(const char* pText)
{
    if (pText == nullptr) {
        printf(ZQT_ERROR "Set Tone Flat object is null.\n");
        return;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pRoot)) printf(ZQT_ERROR "Set Tone Flat is not a JSON Object\n");
    const bool SetFlat = JsonGetBoolean("SetFlat", pRoot);
    json_decref(pRoot);
    emit sigNewToneFlat(SetFlat);
}
