/*
 * Turns one cluster solo text into a signal; a text that LayoutText rejects emits nothing.
 */
#include "JsonParsePeerClusterSolo.h"

#include "LayoutText.h"

cJsonParsePeerClusterSolo::cJsonParsePeerClusterSolo(QObject* pParent) : QObject(pParent) {}

void cJsonParsePeerClusterSolo::Parse(const char* pText) {
    int ClusterId = 0;
    bool Soloed = false;
    if (LayoutText::ReadPeerClusterSolo(pText, &ClusterId, &Soloed))
        emit sigUpdateClusterSolo(ClusterId, Soloed);
}
