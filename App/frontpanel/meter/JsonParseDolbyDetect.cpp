#include "JsonParseDolbyDetect.h"

#include <jansson.h>

#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"
#include "MeterTypes.h"

namespace {
uint8_t CodeOf(const char* pText)
{
    if (strcmp(pText, "PCM") == 0) return DETECT_PCM;
    if (strcmp(pText, "Dolby") == 0) return DETECT_DOLBY;
    if (strcmp(pText, "Zoomable") == 0) return DETECT_ZOOMABLE;
    if (strcmp(pText, "Replaced") == 0) return DETECT_REPLACED;
    return DETECT_OTHER;
}
}  // namespace

cJsonParseDolbyDetect::cJsonParseDolbyDetect(QObject* pParent) : cZmqQtListenerBase(pParent) {}

void cJsonParseDolbyDetect::Parse(const char* pText)
{
    if (pText == nullptr) {
        printf(ZQT_ERROR "Dolby Detect Info object is null.\n");
        return;
    }
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (!json_is_array(pRoot)) {
        printf(ZQT_ERROR "Dolby Detect Info is not a JSON Array\n");
    } else if (json_array_size(pRoot) > 0) {
        for (size_t i = 0; i < 16 && i < json_array_size(pRoot); ++i) {
            json_t* pElement = json_array_get(pRoot, i);
            if (!json_is_string(pElement)) {
                printf(ZQT_ERROR "Dolby Detect contained no Value.\n");
                DetectCodes[i] = DETECT_OTHER;
            } else {
                DetectCodes[i] = CodeOf(json_string_value(pElement));
            }
        }
        emit sigNewDolbyDetectData(DetectCodes);
    }
    json_decref(pRoot);
}
