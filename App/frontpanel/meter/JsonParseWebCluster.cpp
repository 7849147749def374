/*
 * Reads a preset layout into 16 member slots and signals all 16 together, or nothing if the layout
 * is refused.
 */
#include "JsonParseWebCluster.h"

#include <cstring>

#include "LayoutText.h"

cJsonParseWebCluster::cJsonParseWebCluster(QObject* pParent) : QObject(pParent) {
    memset(Slots, 0, sizeof Slots);
}

void cJsonParseWebCluster::Parse(const char* pText) {
    if (LayoutText::ReadPresetLayout(pText, Slots)) emit sigNewChanConfig(16, Slots);
}
