#pragma once
// What a recalled preset shows on the meter page: the preset's names, or the
// selected source.

#include <QObject>

#include "FpSharedRecords.h"
#include "MeterTypes.h"

class cJsonParseWebRecall : public QObject {
    Q_OBJECT
public:
    explicit cJsonParseWebRecall(QObject* pParent = nullptr);
    void Parse(const char* pText);
#ifdef PANELMETER_B
    void ParseSoloAudio(const char* pText);
#endif

signals:
    void sigWebRecalledPreset(const PresetRecall_s* pRecall);
    void sigSourceSelected(const SourceSelect_s* pSource);
#ifdef PANELMETER_B
    void sigSoloAudio(bool SoloAudio);
#endif

private:
    PresetRecall_s Recall;
    SourceSelect_s Source;
};
