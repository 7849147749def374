/*
 * Declares the window that creates the pages and listeners and switches between the pages.
 * Construct it first, then call Init to start the links and connect the signals.
 */
#pragma once
// The meter program's window: its pages, the listeners that feed them and
// the publisher of the board's own port 5591.

#include <QMainWindow>
#include <QString>

#include "MeterTypes.h"

class QStackedWidget;
class cNetworkManageIp;
class cMainMenuPage;
class cPageAudioMeter;
class cPageDolbyMeter;
class cPageDolbyMetaData;
class cPageToneMeters;
class cPageToneOptions;
class cPeerCommHandler;
class cJsonParseMeterData;
class cJsonParseRotaryEncoder;
class cJsonParseMenuInfo;
class cJsonParsePeerBase;
class cJsonParseLoudnessData;
class cZmqQtPublisher;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* pParent = nullptr);
    ~MainWindow() override;
    void Init();

    // Index of the page on show, or -1 when the current widget is not in the table.
    int CurrentPage() const;
    const QString& PeerAddress() const { return PeerIp; }

signals:
    // AddPage connects this to the pages that have a menu button; the main menu itself does not
    // receive it.
    void sigForceCancelExit();

public slots:
    void sltSwitchPage(int PageIndex);
    void sltMainPage();
    void sltExitToPage(PageIndex_e NewPage);

private:
    void SetPageStack();
    void AddPage(const QString& ButtonText, QWidget* pPage, int PageIndex, const char* pImageName);
    void ConnectSignals();
    void ShowNotice(const QImage& Notice);

    QStackedWidget* pStack;
    // Has no parent; the destructor deletes it.
    cNetworkManageIp* pNetwork;
    QString MainBoardIp;
    QString OwnIp;
    QString PeerIp;
    cMainMenuPage* pMainMenu;
    cPageAudioMeter* pAudioMeter;
    cPageToneMeters* pToneMeters;
    cPageToneOptions* pToneOptions;
    cPageDolbyMetaData* pDolbyMetaData;
    cPageDolbyMeter* pDolbyMeter;
    // Entries are null until SetPageStack fills them, which is how sltExitToPage recognises an
    // index without a page.
    QWidget* Pages[6] = {};  // by page index
    cPeerCommHandler* pPageChanger;
    cJsonParsePeerBase* pPeerListener;
    cJsonParseMenuInfo* pMenuListener;
    cZmqQtPublisher* pPublisher;
    cJsonParseMeterData* pMeterListener;
    cJsonParseRotaryEncoder* pEncoderListener;
    cJsonParseLoudnessData* pLoudnessListener;
    int ButtonIndex = 0;
};
