/*
 * Reads a decoder layout text into the member table and announces it only if the reader accepts
 * it.
 */
#include "JsonParseDolbyCluster.h"

#include <cstring>

#include "LayoutText.h"

cJsonParseDolbyCluster::cJsonParseDolbyCluster(QObject* pParent) : QObject(pParent) {
    memset(Slots, 0, sizeof Slots);
}

void cJsonParseDolbyCluster::Parse(const char* pText) {
    if (LayoutText::ReadDolbyLayout(pText, Slots, &MeterCount)) emit sigNewDolbyCluster(MeterCount, Slots);
}
