/*
 * Reads a recall text into one of two member records and emits the signal that belongs to the kind
 * found.
 */
#include "JsonParseWebRecall.h"

#include <cstring>

#include "RelayText.h"

cJsonParseWebRecall::cJsonParseWebRecall(QObject* pParent) : QObject(pParent) {
    memset(&Recall, 0, sizeof Recall);
    memset(&Source, 0, sizeof Source);
}

void cJsonParseWebRecall::Parse(const char* pText) {
    // The reader gets both records, but the returned kind decides which is announced; None emits
    // nothing.
    switch (RelayText::ReadWebRecall(pText, &Recall, &Source)) {
        case RelayText::Recall::Preset:
            emit sigWebRecalledPreset(&Recall);
            break;
        case RelayText::Recall::Source:
            emit sigSourceSelected(&Source);
            break;
        case RelayText::Recall::None:
            break;
    }
}

#ifdef PANELMETER_B
void cJsonParseWebRecall::ParseSoloAudio(const char* pText) {
    emit sigSoloAudio(RelayText::ReadSoloAudio(pText));
}
#endif
