#pragma once
// Listener of the loudness readings ("LoudnessData", port 4454).

#include <cstdint>

#include "ZmqQtListenerBase.h"

struct LoudnessRawData_t {
    int16_t MomentaryMax;   // tenths
    int16_t Momentary;      // tenths
    int16_t ShortTerm;      // tenths
    int16_t Integrated;     // tenths
    int16_t Range;          // tenths
    int16_t Programme;      // tenths
    int16_t Peak;           // hundredths
    int16_t PeakMax;        // hundredths
};

class cJsonParseLoudnessData : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseLoudnessData(QObject* pParent = nullptr);
    ~cJsonParseLoudnessData() override;
    void SetupAndRun(const char* pMainBoardAddress);
    const LoudnessRawData_t& Data() const { return m_Data; }

signals:
    void sigNewLoudnessData(LoudnessRawData_t* pLd);

public slots:
    void sltNewMessage(zmsg_t* pMessage);

private:
    LoudnessRawData_t m_Data{};
    bool m_bSubscribed = false;
};
