#pragma once
// "Loudness Settings": the web server's loudness settings, of which the
// operator may change the alarm condition and the monitoring mode.

#include <QFrame>
#include <QLabel>

#include "FpSharedRecords.h"
#include "PageBase.h"

class QButtonGroup;
class QPushButton;
class cZmqQtPublisher;
class cJsonPublishLoudness;

// A framed group of exclusive option buttons under a title.
class cOptionButtonGroup : public QFrame {
    Q_OBJECT
public:
    cOptionButtonGroup(QWidget* pParent, int Count, int Orientation);
    void setButtonText(const char* pText, unsigned char Id);
    void setButtonWidthHeight(const QSize& Size, unsigned char Id);
    void setButtonSelection(unsigned char Id);
    void SetTitleText(const char* pText);
    void SetTitleAlignment(Qt::Alignment Alignment);
    void SetLayoutGeometry(const QRect& Rect);
    QPushButton* Button(int Id) const;
    int CheckedId() const;

signals:
    void buttonClicked(int Id);

private:
    QButtonGroup* m_pGroup;
    QLabel* m_pTitle;
};

class cLoudnessSettings : public cPageBase {
    Q_OBJECT
public:
    explicit cLoudnessSettings(QWidget* pParent = nullptr);
    void InitLoudnessPublisher(cZmqQtPublisher* pPubLoudness_in);
    cOptionButtonGroup* AlarmGroup() const { return m_pAlarm; }
    cOptionButtonGroup* ModeGroup() const { return m_pMode; }
    // Standard, Reference, LRA Window, Window.
    QString Value(int i) const { return m_pValues[i]->text(); }

signals:
    void sigFpLoudConfig(LoudnessConfig_t* pConfig);

public slots:
    void sltLoudnessConfig(LoudnessConfig_t* pConfig);
    void sltAlarmBtnClicked(int Id);
    void sltRecordingBtnClicked(int Id);
    void sltCancelExit();

private:
    void SendChange();

    LoudnessConfig_t m_Config{};
    cOptionButtonGroup* m_pAlarm;
    cOptionButtonGroup* m_pMode;
    QLabel* m_pValues[4];
    cJsonPublishLoudness* m_pPub = nullptr;
};
