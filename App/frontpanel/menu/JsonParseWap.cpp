/*
 * Parses preset text into a member tree, then signals its address.
 */
#include "JsonParseWap.h"

cJsonParseWap::cJsonParseWap(QObject* pParent) : QObject(pParent) {}

void cJsonParseWap::ParseNew(const char* pText) {
    m_Collection.ParseNew(pText);
    emit sigNewPresetCollection(&m_Collection.Tree());
}
