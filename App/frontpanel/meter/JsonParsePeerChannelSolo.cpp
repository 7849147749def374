/*
 * Turns one channel solo text into a signal; a text that LayoutText rejects emits nothing.
 */
#include "JsonParsePeerChannelSolo.h"

#include "LayoutText.h"

cJsonParsePeerChannelSolo::cJsonParsePeerChannelSolo(QObject* pParent) : QObject(pParent) {}

void cJsonParsePeerChannelSolo::Parse(const char* pText) {
    int ChannelId = 0;
    bool Soloed = false;
    if (LayoutText::ReadPeerChannelSolo(pText, &ChannelId, &Soloed))
        emit sigUpdateChannelSolo(ChannelId, Soloed);
}
