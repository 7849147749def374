/*
 * Declares a listener that keeps the latest decoded readings and announces each update.
 */
#pragma once
// Listener of the loudness readings ("LoudnessData", port 4454).

#include "LoudnessFrames.h"
#include "ZmqQtListenerBase.h"

class cJsonParseLoudnessData : public cZmqQtListenerBase {
    Q_OBJECT
public:
    explicit cJsonParseLoudnessData(QObject* pParent = nullptr);
    ~cJsonParseLoudnessData() override;
    void SetupAndRun(const char* pMainBoardAddress);
    // All readings are zero until the first valid message.
    const LoudnessRawData_t& Data() const { return m_Data; }

signals:
    // Points at the listener's own record, which the next valid message overwrites; receivers must
    // copy what they keep.
    void sigNewLoudnessData(LoudnessRawData_t* pLd);

public slots:
    void sltNewMessage(zmsg_t* pMessage);

private:
    LoudnessRawData_t m_Data{};
    bool m_bSubscribed = false;
};
