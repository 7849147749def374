/*
 * Declares the tone parser, whose two parse methods each end in a signal of their own.
 */
#pragma once
// Tone settings ("Speakers") and the flat-tone action ("PeerFlat").

#include <QObject>

#include "FpSharedRecords.h"

class cJsonParseToneInfo : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseToneInfo(QObject* pParent = nullptr);
    void Parse(const char* pText);
    void ParseFlatTone(const char* pText);

signals:
    void sigNewToneInfoData(ToneControl_s* pTone, int Display);
    void sigNewToneFlat(bool SetFlat);

private:
    // Kept between messages, and handed out by address in sigNewToneInfoData.
    ToneControl_s Tone;
};
