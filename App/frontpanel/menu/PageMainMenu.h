/*
 * Declares a main menu that reports presses by page index and an options page that remembers
 * whether the speaker page was opened, so that leaving it can save the tone data and switch the
 * meters back.
 */
#pragma once
// The main menu (page 0) and the system options page (page 3).

#include <QString>
#include <cstdint>

#include "PageBase.h"

class QGridLayout;
class QSignalMapper;
class cButtonMain;
class cButtonStyled;
class cLabelMenu;
class cZmqQtPublisher;
class cJsonPublishMeters;

class cMainMenuPage : public cPageBase {
    Q_OBJECT
public:
    explicit cMainMenuPage(QWidget* pParent = nullptr);
    void AddButton(const QString& Text, uint8_t PageIndex, const char* pImage = nullptr);

signals:
    void sigSwitchScreen(int PageIndex);

private:
    cLabelMenu* m_pTitle;
    QSignalMapper* m_pMapper;
    QGridLayout* m_pGrid;
    // Grid cell for the next AddButton call; the column alternates between 0 and 1.
    uint8_t m_Column = 0;
    uint8_t m_Row = 0;
};

class cSysOptions : public cPageBase {
    Q_OBJECT
public:
    explicit cSysOptions(QWidget* pParent = nullptr);
    void InitPublisher(cZmqQtPublisher* pPub);
    int MeterPage() const { return m_MeterPage; }
    // Null in builds with PANELMENU_B, so callers must test it.
    cButtonStyled* AudioOptionsButton() const { return m_pAudioOptions; }

signals:
    void sigSaveToneInfo();

public slots:
    void sltSwitchSpeakers();
    void sltSwitchMeters();
    void sltSoloAudio(bool On);

private:
    cJsonPublishMeters* m_pMeters = nullptr;
    cButtonStyled* m_pAudioOptions = nullptr;
    // 2 during a speaker visit, otherwise 7. The number is local state: going back publishes page
    // 1, not 7.
    int m_MeterPage = 7;
    bool m_bToneSave = false;
};
