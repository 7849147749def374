/*
 * Parses tone settings and the flat-tone action through RelayText and signals only what was read
 * successfully.
 */
#include "JsonParseToneInfo.h"

#include <cstring>

#include "RelayText.h"

cJsonParseToneInfo::cJsonParseToneInfo(QObject* pParent) : QObject(pParent) { memset(&Tone, 0, sizeof Tone); }

void cJsonParseToneInfo::Parse(const char* pText) {
#ifdef PANELMETER_B
    // Chosen at build time: the PANELMETER_B build tells the reader not to read the origin, other
    // builds ask for it.
    constexpr bool ReadOrigin = false;
#else
    constexpr bool ReadOrigin = true;
#endif
    int Display = 0;
    if (RelayText::ReadToneSettings(pText, ReadOrigin, &Tone, &Display))
        emit sigNewToneInfoData(&Tone, Display);
}

void cJsonParseToneInfo::ParseFlatTone(const char* pText) {
    bool SetFlat = false;
    if (RelayText::ReadFlatTone(pText, &SetFlat)) emit sigNewToneFlat(SetFlat);
}
