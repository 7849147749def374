#include "JsonParseWebRecall.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"
#include "ZmqQtPublisher.h"

cJsonParseWebRecall::cJsonParseWebRecall(QObject* pParent) : QObject(pParent)
{
    memset(&Recall, 0, sizeof Recall);
    memset(&Source, 0, sizeof Source);
}

void cJsonParseWebRecall::Parse(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    bool Missing = false;
    const bool SourceSelect = JsonGetBooleanOrError("SourceSelect", pRoot, &Missing);
    if (Missing) printf(BRX_ERROR "Source Select not found in Parse Web Recall. Will set the default as preset.\n");

    memset(&Recall, 0, sizeof Recall);
    json_t* pName = JsonGetObject("Name", pRoot);
    CopyBounded(Recall.Group, JsonGetString("Group", pName), sizeof Recall.Group - 1);
    CopyBounded(Recall.Program, JsonGetString("Program", pName), sizeof Recall.Program - 1);
    CopyBounded(Recall.Preset, JsonGetString("Preset", pName), sizeof Recall.Preset - 1);

    if (SourceSelect) {
        json_t* pParams = json_is_object(pRoot) ? json_object_get(pRoot, "SourceSelectParams") : nullptr;
        if (pParams == nullptr) {
            printf(ZQT_ERROR "Source Select Params is NULL.\n");
        } else if (!json_is_object(pParams)) {
            printf(ZQT_ERROR "Source Select Params is not a JSON Object\n");
        } else {
            memset(&Source, 0, sizeof Source);
            CopyBounded(Source.SourceType, JsonGetString("SourceType", pParams), 22);
            CopyBounded(Source.MadiExpectedType, JsonGetString("MadiExpectedType", pParams), 22);
            const int64_t Group = JsonGetInt("ChannelGroup", pParams);
            if (Group != 0) Source.ChannelGroup = int32_t(Group);
            emit sigSourceSelected(&Source);
        }
    } else {
        emit sigWebRecalledPreset(&Recall);
    }
    json_decref(pRoot);
}

#ifdef PANELMETER_B
void cJsonParseWebRecall::ParseSoloAudio(const char* pText)
{
    json_t* pRoot = JsonConvertStringToObject(pText);
    const bool SoloAudio = JsonGetBoolean("SoloAudio", pRoot);
    json_decref(pRoot);
    emit sigSoloAudio(SoloAudio);
}
#endif
