/*
 * Ties the menu pages to the unit's network traffic. MenuEndpoints_s gathers every address and
 * port in one value, which InitWith takes, so the window can be pointed elsewhere without touching
 * its members. Page changes come in through the public slots, by index, by exit target or by a
 * recalled preset, while the getters lend out the relay, address manager, publishers and web
 * listener. The page pointers are kept in a table that follows PageIndex_e.
 */
#pragma once
// The menu program's window: its page stack, the listeners of the web
// server, the daemons, the loudness calculation and both meter boards, the
// relay between them and the three publishers.

#include <Contracts/Wire.h>

#include <QByteArray>
#include <QMainWindow>

#include "MenuPages.h"
#include "MenuRecords.h"

// Only pointers to these classes appear below, so declarations are enough and a change in a page
// or listener header does not rebuild every user of this window.
class QStackedWidget;
class cNetworkManageIp;
class cMainMenuPage;
class cSysOptions;
class cPresetSelect;
class cSourceSelect;
class cLoudnessMenu;
class cDolbyExit;
class cAudioOptions;
class cSysInfoMenu;
class cSystemUpdate;
class cResetFactory;
class cSystemReboot;
class cLoudnessMeter;
class cLoudnessSettings;
class cPageNetwork;
class cPeerCommHandler;
class cJsonParseWebBase;
class cJsonParseDolby;
class cJsonParseHwStatus;
class cJsonParseLoudnessBase;
class cJsonParsePeerBase;
class cJsonParseLoudnessData;
class cZmqQtPublisher;

// Where the window listens and publishes. The defaults are the unit's; tests
// put everything on 127.0.0.1.
struct MenuEndpoints_s {
    QByteArray MainBoard;  // empty: the address manager's main-board address
    QByteArray WebPort = Wire::Ports::Web.pText;
    QByteArray DolbyPort = Wire::Ports::Decoder.pText;
    QByteArray HwStatusPort = Wire::Ports::HardwareStatus.pText;
    QByteArray LoudnessPort = Wire::Ports::LoudnessReading.pText;
    QByteArray Meter1 = Wire::Panels::Meter1Address;
    QByteArray Meter2 = Wire::Panels::Meter2Address;
    QByteArray Meter1Port = Wire::Ports::Peer.pText;
    QByteArray Meter2Port = Wire::Ports::Peer.pText;
    QByteArray PublishAddress;  // empty: every address (0.0.0.0)
    // The three publishers share PublishAddress, so each needs a port of its own.
    QByteArray WebPubPort = Wire::Ports::MenuRequest.pText;
    QByteArray MutePubPort = Wire::Ports::PanelMute.pText;
    QByteArray MetersPubPort = Wire::Ports::MenuLink.pText;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* pParent = nullptr);
    ~MainWindow() override;
    void Init();
    void InitWith(const MenuEndpoints_s& Endpoints);

    int CurrentPage() const;
    QWidget* Page(int Index) const;
    // The getters hand out the window's own pointers; callers borrow them and must not delete
    // them.
    cPeerCommHandler* Relay() const { return m_pRelay; }
    cNetworkManageIp* AddressManager() const { return m_pNetwork; }
    cZmqQtPublisher* WebPublisher() const { return m_pPubWeb; }
    cZmqQtPublisher* MutePublisher() const { return m_pPubMute; }
    cZmqQtPublisher* MetersPublisher() const { return m_pPubMeters; }
    cJsonParseWebBase* WebListener() const { return m_pWebListener; }

signals:
    void sigForceCancelExit();

public slots:
    // Page numbers depend on the build: PI_LOUDNESS_METER is 12 normally and 11 with PANELMENU_B.
    // Callers should pass the enum names, not numbers.
    void sltSwitchPage(int PageIndex);
    void sltMainPage();
    void sltExitToPage(PageIndex_e NewPage);
    void sltWebRecalledPreset(const PresetRecall_s* pRecall);
    void sltSwitchPageModule(int PageId);
    void sltSoloAudio(bool On);
    void sltSourcePresetSelectedFromFP(bool Selected);

private:
    void SetPageStack();
    void AddPage(const QString& ButtonLabel, QWidget* pPage, int PageIndex, bool WithButton);
    void ConnectSignals();
    void ShowFromOutside(int PageIndex);

    QStackedWidget* m_pStack;
    cNetworkManageIp* m_pNetwork;
    cMainMenuPage* m_pMainMenu;
    cSysOptions* m_pSysOptions;
    cPresetSelect* m_pPresetPage;
    cSourceSelect* m_pSourcePage;
    cLoudnessMenu* m_pLoudnessMenu;
    cDolbyExit* m_pDolbyPage;
    // Starts as null because the build with PANELMENU_B has no audio options page; test it before
    // use.
    cAudioOptions* m_pAudioOptions = nullptr;
    cSysInfoMenu* m_pSysInfo;
    cSystemUpdate* m_pUpdatePage;
    cResetFactory* m_pResetPage;
    cSystemReboot* m_pRebootPage;
    cLoudnessMeter* m_pLoudnessMeter;
    cLoudnessSettings* m_pLoudnessSettings;
    cPageNetwork* m_pNetworkPage;
    // Indexed by PageIndex_e and sized by PI_PAGE_COUNT, so it shrinks with the build. Entries are
    // null until a page is entered.
    QWidget* m_Pages[PI_PAGE_COUNT] = {};
    cPeerCommHandler* m_pRelay;
    cJsonParseWebBase* m_pWebListener;
    cJsonParseDolby* m_pDolbyListener;
    cJsonParseHwStatus* m_pHwStatusListener;
    cJsonParseLoudnessBase* m_pLoudnessListener;
    cJsonParsePeerBase* m_pMeter1Listener;
    cJsonParsePeerBase* m_pMeter2Listener;
    cJsonParseLoudnessData* m_pLoudnessDataListener;
    cZmqQtPublisher* m_pPubWeb;
    cZmqQtPublisher* m_pPubMute;
    cZmqQtPublisher* m_pPubMeters;
    bool m_bSolo = false;
    bool m_bSelectedFromPanel = false;
};
