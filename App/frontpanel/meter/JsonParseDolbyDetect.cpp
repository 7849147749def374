/*
 * Reads detection codes into the member array and signals them when the reader succeeds.
 */
#include "JsonParseDolbyDetect.h"

#include "LayoutText.h"

cJsonParseDolbyDetect::cJsonParseDolbyDetect(QObject* pParent) : cZmqQtListenerBase(pParent) {}

void cJsonParseDolbyDetect::Parse(const char* pText) {
    if (LayoutText::ReadDetectCodes(pText, DetectCodes)) emit sigNewDolbyDetectData(DetectCodes);
}
