/*
 * Converts decoder metadata and CRC count texts into signals, keeping the metadata in a member
 * hash.
 */
#include "JsonParseDolbyMetaData.h"

#include <string>
#include <utility>
#include <vector>

#include "RelayText.h"

cJsonParseDolbyMetaData::cJsonParseDolbyMetaData(QObject* pParent) : cZmqQtListenerBase(pParent) {}

void cJsonParseDolbyMetaData::Parse(const char* pText) {
    // Cleared before reading, so a rejected text leaves the table empty and emits nothing.
    MetaData.clear();
    std::vector<std::pair<std::string, std::string>> Members;
    if (!RelayText::ReadDolbyMetaData(pText, &Members)) return;
    for (const auto& M : Members) {
        // insert replaces, so the last of two equal keys wins.
        MetaData.insert(QString::fromStdString(M.first), QString::fromStdString(M.second));
    }
    emit sigNewDolbyMetaData(&MetaData);
}

void cJsonParseDolbyMetaData::ParseDolbyCrcError(const char* pText) {
    int Count = 0;
    if (RelayText::ReadDolbyCrcCount(pText, &Count)) emit sigDolbyCrcErrInfo(Count);
}
