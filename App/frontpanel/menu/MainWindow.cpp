/*
 * Creates the front panel's pages, message listeners and publishers, and decides which page is
 * shown. The constructor builds the objects and stacks the pages; InitWith then starts the
 * listeners, sets up and hands out the publishers, and connects the signals. From there messages
 * travel by signal from a listener to a page, to m_pRelay or to this window, and page signals
 * carry the operator's choices back to the relay. Two flags, m_bSolo and m_bSelectedFromPanel,
 * decide whether a preset recalled through the web server may take the current page away from the
 * operator.
 */
#include "MainWindow.h"

#include <QPalette>
#include <QStackedWidget>
#include <cstdio>

#include "FpVariant.h"
#include "JsonParseDaemons.h"
#include "JsonParseLoudnessData.h"
#include "JsonParsePeerBase.h"
#include "JsonParseWebBase.h"
#include "LoudnessPages.h"
#include "LoudnessSettings.h"
#include "NetworkManageIp.h"
#include "PageAudioOptions.h"
#include "PageDolbyExit.h"
#include "PageMainMenu.h"
#include "PageNetwork.h"
#include "PagePresetSelect.h"
#include "PageSourceSelect.h"
#include "PageSystem.h"
#include "PeerCommHandler.h"
#include "ZmqQtPublisher.h"

MainWindow::MainWindow(QWidget* pParent) : QMainWindow(pParent) {
    const FpVariant_s& V = FpVariant::Get();
    setGeometry(0, 0, V.iScreenWidth, V.iScreenHeight);
    QPalette Pal = palette();
    Pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black, Qt::SolidPattern));
    setPalette(Pal);
    setAutoFillBackground(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    // Created without a parent, so the destructor has to delete it; the objects below are given
    // this window as theirs.
    m_pNetwork = new cNetworkManageIp(nullptr);
    m_pStack = new QStackedWidget(this);
    setCentralWidget(m_pStack);
    m_pMainMenu = new cMainMenuPage(this);
    m_pNetworkPage = new cPageNetwork(this);
    m_pSysOptions = new cSysOptions(this);
    m_pPresetPage = new cPresetSelect(this);
    m_pSourcePage = new cSourceSelect(this);
    m_pLoudnessMenu = new cLoudnessMenu(this);
    m_pDolbyPage = new cDolbyExit(this);
    m_pSysInfo = new cSysInfoMenu(this);
    m_pUpdatePage = new cSystemUpdate(this);
    m_pResetPage = new cResetFactory(this);
    m_pRebootPage = new cSystemReboot(this);
#ifndef PANELMENU_B
    m_pAudioOptions = new cAudioOptions(this);
#endif
    m_pLoudnessMeter = new cLoudnessMeter(this);
    m_pLoudnessSettings = new cLoudnessSettings(this);
    m_pRelay = new cPeerCommHandler(this);
    m_pPubWeb = new cZmqQtPublisher(this);
    m_pPubMute = new cZmqQtPublisher(this);
    m_pPubMeters = new cZmqQtPublisher(this);
    m_pWebListener = new cJsonParseWebBase(this);
    m_pDolbyListener = new cJsonParseDolby(this);
    m_pHwStatusListener = new cJsonParseHwStatus(this);
    m_pLoudnessListener = new cJsonParseLoudnessBase(this);
    m_pMeter1Listener = new cJsonParsePeerBase(this);
    m_pMeter2Listener = new cJsonParsePeerBase(this);
    m_pLoudnessDataListener = new cJsonParseLoudnessData(this);
    SetPageStack();
}

MainWindow::~MainWindow() { delete m_pNetwork; }

void MainWindow::SetPageStack() {
    m_pStack->setGeometry(rect());
    // In stack order; a label makes the page's button on the main menu.
    const struct {
        // A page's place in this table is its stack index and its PageIndex_e value at once, so
        // the order must match the enum. An entry too many does not compile, but a missing one
        // leaves a null page at the end.
        QWidget* pPage;
        const char* pButton;
    } Pages[PI_PAGE_COUNT] = {
        {m_pMainMenu, nullptr},
        {m_pPresetPage, "Audio \nPreset"},
        {m_pSourcePage, "Source \nSelect"},
        {m_pSysOptions, "System \nOptions"},
        {m_pLoudnessMenu, "Loudness\nMenu"},
        {m_pDolbyPage, nullptr},
        {m_pResetPage, nullptr},
        {m_pNetworkPage, nullptr},
        {m_pUpdatePage, nullptr},
        {m_pRebootPage, nullptr},
        {m_pSysInfo, nullptr},
#ifndef PANELMENU_B
        {m_pAudioOptions, nullptr},
#endif
        {m_pLoudnessMeter, nullptr},
        {m_pLoudnessSettings, nullptr},
    };
    for (int i = 0; i < PI_PAGE_COUNT; ++i) {
        AddPage(QString::fromLatin1(Pages[i].pButton != nullptr ? Pages[i].pButton : ""), Pages[i].pPage, i,
                Pages[i].pButton != nullptr);
    }
    m_pStack->setCurrentIndex(PI_MAIN_MENU);
}

void MainWindow::AddPage(const QString& ButtonLabel, QWidget* pPage, int PageIndex, bool WithButton) {
    // The stack numbers its pages in the order they are added, which is why SetPageStack counts up
    // from 0.
    m_pStack->addWidget(pPage);
    m_Pages[PageIndex] = pPage;
    if (WithButton) m_pMainMenu->AddButton(ButtonLabel, uint8_t(PageIndex));
    // The cast is unchecked: each page in the table has to derive from cPageBase, or the
    // connections below are undefined behaviour.
    cPageBase* pBase = static_cast<cPageBase*>(pPage);
    bool Ok = bool(connect(pBase, &cPageBase::sigExitToMainMenu, this, &MainWindow::sltMainPage));
    Ok &= bool(connect(pBase, &cPageBase::sigExitToPage, this, &MainWindow::sltExitToPage));
    // This one signal reaches all pages, shown or hidden, so a page must cope with being told to
    // cancel while it is not in use.
    Ok &= bool(connect(this, &MainWindow::sigForceCancelExit, pBase, &cPageBase::sltForceCancelExit));
    if (!Ok) printf("BRX_ERROR : Sig/Slot connect failure in AddPage().\n");
}

void MainWindow::Init() { InitWith(MenuEndpoints_s()); }

// Meant to run once: a second call would connect all pairs again, and Qt runs a slot once per
// connection, so a single message would be handled twice.
void MainWindow::InitWith(const MenuEndpoints_s& E) {
    // Without a given main board address the listeners use the one m_pNetwork reports. The local
    // byte array keeps constData() valid during the calls below; the meter boards have addresses
    // of their own.
    const QByteArray Main = E.MainBoard.isEmpty() ? m_pNetwork->GetBoardIP().toLatin1() : E.MainBoard;
    m_pWebListener->SetupAndRun(Main.constData(), E.WebPort.constData());
    m_pDolbyListener->SetupAndRun(Main.constData(), E.DolbyPort.constData());
    m_pHwStatusListener->SetupAndRun(Main.constData(), E.HwStatusPort.constData());
    m_pLoudnessListener->SetupAndRun(Main.constData(), E.LoudnessPort.constData());
    m_pLoudnessDataListener->SetupAndRun(Main.constData());
    m_pMeter1Listener->SetupAndRun(E.Meter1.constData(), E.Meter1Port.constData());
    m_pMeter2Listener->SetupAndRun(E.Meter2.constData(), E.Meter2Port.constData());

    // An empty publish address selects the InitSocket form that takes the port alone.
    auto Bind = [&E](cZmqQtPublisher* pPub, const QByteArray& Port) {
        if (E.PublishAddress.isEmpty()) {
            pPub->InitSocket(Port.constData());
        } else {
            pPub->InitSocket(E.PublishAddress.constData(), Port.constData());
        }
    };
    Bind(m_pPubWeb, E.WebPubPort);
    Bind(m_pPubMute, E.MutePubPort);
    // The relay and the pages share three publisher objects. Which one is passed decides the port
    // a message leaves by, so m_pPubWeb, m_pPubMute and m_pPubMeters are not interchangeable.
    m_pRelay->InitMutePublisher(m_pPubMute);
    m_pRelay->InitTonePublisher(m_pPubWeb);
    m_pRelay->InitWebPublisher(m_pPubWeb);
    m_pRelay->InitLoudnessPublisher(m_pPubWeb);
    Bind(m_pPubMeters, E.MetersPubPort);
    m_pRelay->InitTonePubMeter(m_pPubMeters);
    m_pRelay->InitPubMeter(m_pPubMeters);
    m_pRelay->InitHwConfigPublisher(m_pPubMeters);
    m_pNetworkPage->initIpPublisher(m_pPubWeb);
    m_pSysOptions->InitPublisher(m_pPubMeters);
    m_pPresetPage->InitPublisher(m_pPubWeb);
    m_pSourcePage->InitPublisher(m_pPubWeb);
    m_pLoudnessMeter->InitLoudnessPublisher(m_pPubWeb);
    m_pLoudnessSettings->InitLoudnessPublisher(m_pPubWeb);
    m_pDolbyPage->InitPubMeters(m_pPubMeters);
    m_pUpdatePage->InitPublisher(m_pPubWeb);
    m_pUpdatePage->InitPubMeters(m_pPubMeters);
    m_pResetPage->InitPubMeters(m_pPubMeters);
    m_pRebootPage->InitPubMeters(m_pPubMeters);
#ifndef PANELMENU_B
    m_pAudioOptions->InitAudioPublisher(m_pPubMute);
#endif
    m_pDolbyPage->InitPubDolbyDec(m_pPubWeb);
    ConnectSignals();
}

void MainWindow::ConnectSignals() {
    // The &= keeps going after a failure, so one bad connection does not stop the others; the
    // message at the end tells that something failed, not which pair.
    bool Ok = true;
    Ok &= bool(connect(m_pMainMenu, &cMainMenuPage::sigSwitchScreen, this, &MainWindow::sltSwitchPage));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigNewSystemInfo, m_pRelay,
                       &cPeerCommHandler::sltSetIpsset));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigNewHwConfig, m_pRelay,
                       &cPeerCommHandler::sltPublishHwConfig));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigApiInfo, m_pRelay,
                       &cPeerCommHandler::sltPublishApiConfig));
    Ok &=
        bool(connect(m_pWebListener, &cJsonParseWebBase::sigSUStop, m_pRelay, &cPeerCommHandler::sltSuStop));
    Ok &= bool(connect(m_pDolbyListener, &cJsonParseDolby::sigDolbyMetaInfo, m_pRelay,
                       &cPeerCommHandler::sltPublishDolbyInfoMeters));
    Ok &= bool(connect(m_pHwStatusListener, &cJsonParseHwStatus::sigDolbyDetectInfo, m_pRelay,
                       &cPeerCommHandler::sltPublishHwStatusInfoMeters));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigWebToneInfo, m_pRelay,
                       &cPeerCommHandler::sltSetToneControlMeters));
    // The relay passes a received network setting to m_pNetwork, and m_pNetwork's sigNewIpSet goes
    // to two pages: the network page here and the system info page further down.
    Ok &= bool(connect(m_pNetwork, &cNetworkManageIp::sigNewIpSet, m_pNetworkPage,
                       &cPageNetwork::sltNewConfigReceived));
    Ok &= bool(connect(m_pRelay, &cPeerCommHandler::sigNewIpSetRecieved, m_pNetwork,
                       &cNetworkManageIp::sltSetNetworkInfo));
    // Both meter listeners feed the same slots, so the connection does not tell a receiver which
    // of them sent a message.
    for (cJsonParsePeerBase* pMeter : {m_pMeter1Listener, m_pMeter2Listener}) {
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigNewMutePublish, m_pRelay,
                           &cPeerCommHandler::sltPublishMute));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigPeerToneInfo, m_pRelay,
                           &cPeerCommHandler::sltSetToneControl));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigSetMetersPage, m_pRelay,
                           &cPeerCommHandler::sltSetMetersPage));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigSwitchPageModule, this,
                           &MainWindow::sltSwitchPageModule));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigDolbyPair, m_pRelay,
                           &cPeerCommHandler::sltPublishDolbyPair));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigSetFPControl, m_pRelay,
                           &cPeerCommHandler::sltPublishFpControl));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigSetLoudClusterToWeb, m_pRelay,
                           &cPeerCommHandler::sltPubSetLoudCluster));
    }
    // Qt calls the slots of a signal in the order they were connected. This window therefore
    // handles a recalled preset, and may change the page, before the preset page hears of it
    // through the connection further down.
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigWebRecalledPreset, this,
                       &MainWindow::sltWebRecalledPreset));
#ifndef PANELMENU_B
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigSoloAudio, this, &MainWindow::sltSoloAudio));
#endif
    // The relay can ask for a page too; the request goes through sltExitToPage, which sends no
    // cancel signal.
    Ok &= bool(connect(m_pRelay, &cPeerCommHandler::sigExitToPage, this, &MainWindow::sltExitToPage));
    // The web server's loudness cluster reaches the meter boards as the
    // loudness calculation's does.
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigLoudnessCluster, m_pRelay,
                       &cPeerCommHandler::sltSetLoudnessFromWeb));
    Ok &= bool(connect(m_pLoudnessListener, &cJsonParseLoudnessBase::sigLoudnessCluster, m_pRelay,
                       &cPeerCommHandler::sltSetLoudnessFromWeb));
    Ok &= bool(connect(m_pLoudnessListener, &cJsonParseLoudnessBase::sigLoudnessCommand, m_pLoudnessMeter,
                       &cLoudnessMeter::sltSetLoudnessCmdFromWeb));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigRawLoudnessConfig, m_pRelay,
                       &cPeerCommHandler::sltLoudnessConfig));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigNewPresetCollection, m_pPresetPage,
                       &cPresetSelect::sltCollectionArrived));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigWebRecalledPreset, m_pPresetPage,
                       &cPresetSelect::sltPresetRecalled));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigWebRecalledSource, m_pSourcePage,
                       &cSourceSelect::sltSourceRecalled));
    // A recall wanted by the relay goes through the page, and the page's sigPresetRecalled leads
    // back to the relay. The source page is wired in the same way.
    Ok &= bool(connect(m_pRelay, &cPeerCommHandler::sigSetLastPreset, m_pPresetPage,
                       &cPresetSelect::sltRecallPreset));
    Ok &= bool(connect(m_pRelay, &cPeerCommHandler::sigSetLastInputSource, m_pSourcePage,
                       &cSourceSelect::sltRecallSource));
    Ok &= bool(connect(m_pPresetPage, &cPresetSelect::sigPresetRecalled, m_pRelay,
                       &cPeerCommHandler::sltSetPresetSelected));
    Ok &= bool(connect(m_pPresetPage, &cPresetSelect::sigPresetRecalled, this,
                       &MainWindow::sltSourcePresetSelectedFromFP));
    Ok &= bool(connect(m_pSourcePage, &cSourceSelect::sigSourceSelected, m_pRelay,
                       &cPeerCommHandler::sltSetSourceSelected));
    Ok &= bool(connect(m_pSourcePage, &cSourceSelect::sigSourceSelected, this,
                       &MainWindow::sltSourcePresetSelectedFromFP));
    Ok &= bool(connect(m_pSysOptions, &cSysOptions::sigSaveToneInfo, m_pRelay,
                       &cPeerCommHandler::sltSaveToneControl));
#ifndef PANELMENU_B
    for (cJsonParsePeerBase* pMeter : {m_pMeter1Listener, m_pMeter2Listener}) {
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigClusterSolo, m_pAudioOptions,
                           &cAudioOptions::sltClusterSolo));
        Ok &= bool(connect(pMeter, &cJsonParsePeerBase::sigChannelSolo, m_pAudioOptions,
                           &cAudioOptions::sltChannelSolo));
    }
#endif
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigNewSystemInfo, m_pSysInfo,
                       &cSysInfoMenu::sltRxUnitInfo));
    Ok &= bool(connect(m_pNetwork, &cNetworkManageIp::sigNewIpSet, m_pSysInfo, &cSysInfoMenu::sltSetIp));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigNewSUPackages, m_pUpdatePage,
                       &cSystemUpdate::slotSetSUInfo));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigSUMessages, m_pUpdatePage,
                       &cSystemUpdate::slotSetUpdateMessage));
    Ok &= bool(connect(m_pRelay, &cPeerCommHandler::sigSUWebUpdate, m_pUpdatePage,
                       &cSystemUpdate::slotSetUpdateMessage));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigLoudnessConfig, m_pLoudnessSettings,
                       &cLoudnessSettings::sltLoudnessConfig));
    // A change made on the settings page goes straight to the meter page, into the same slot that
    // takes the web server's configuration, so the meter page needs no second path for it.
    Ok &= bool(connect(m_pLoudnessSettings, &cLoudnessSettings::sigFpLoudConfig, m_pLoudnessMeter,
                       &cLoudnessMeter::sltSetLoudnessConfig));
    Ok &= bool(connect(m_pWebListener, &cJsonParseWebBase::sigLoudnessConfig, m_pLoudnessMeter,
                       &cLoudnessMeter::sltSetLoudnessConfig));
    Ok &= bool(connect(m_pLoudnessDataListener, &cJsonParseLoudnessData::sigNewLoudnessData, m_pLoudnessMeter,
                       &cLoudnessMeter::sltSetLoudnessData));
    Ok &= bool(connect(m_pDolbyListener, &cJsonParseDolby::sigDolbyDecStatus, m_pDolbyPage,
                       &cDolbyExit::sltSetDecoderData));
    Ok &= bool(
        connect(m_pDolbyPage, &cDolbyExit::sigSetLastSource, m_pRelay, &cPeerCommHandler::sltPublishSource));
#ifndef PANELMENU_B
    Ok &= bool(
        connect(m_pWebListener, &cJsonParseWebBase::sigSoloAudio, m_pSysOptions, &cSysOptions::sltSoloAudio));
#endif
    if (!Ok) printf("BRX_ERROR : Could not connect sig/slot in MainConnectSignals().\n");
}

// The stack index equals a PageIndex_e value because SetPageStack adds the pages in enum order.
int MainWindow::CurrentPage() const { return m_pStack->currentIndex(); }

QWidget* MainWindow::Page(int Index) const {
    return Index >= 0 && Index < PI_PAGE_COUNT ? m_Pages[Index] : nullptr;
}

void MainWindow::sltSwitchPage(int PageIndex) { sltExitToPage(PageIndex_e(PageIndex)); }

void MainWindow::sltMainPage() { m_pStack->setCurrentIndex(PI_MAIN_MENU); }

void MainWindow::sltExitToPage(PageIndex_e NewPage) {
    const int Index = int(NewPage);
    // A negative index is ignored and the page stays; one that is too large leads to the main
    // menu.
    if (Index < 0) return;
    if (Index >= PI_PAGE_COUNT) {
        printf("BRX_ERROR : sltExitToPage got an invalid page index: %d", Index);
        fflush(stdout);
        m_pStack->setCurrentIndex(PI_MAIN_MENU);
        return;
    }
    m_pStack->setCurrentIndex(Index);
}

void MainWindow::ShowFromOutside(int PageIndex) {
    // When the page is already on show nothing is cancelled, so a repeated message does not
    // disturb what the operator is doing there.
    if (CurrentPage() == PageIndex) return;
    // The pages' slots run before emit returns, as window and pages live in one thread. Should a
    // page ask for another page while cancelling, the line below still has the last word.
    emit sigForceCancelExit();
    m_pStack->setCurrentIndex(PageIndex);
}

void MainWindow::sltSwitchPageModule(int PageId) {
    // Other ids are ignored. For 3 the pages are told to cancel even when the Dolby page is
    // already on show, unlike in ShowFromOutside.
    if (PageId != 3) return;
    emit sigForceCancelExit();
    m_pStack->setCurrentIndex(PI_DOLBY_EXIT);
}

// Set from the preset and source pages; sltWebRecalledPreset uses it to tell the answer to a panel
// choice from a recall made elsewhere.
void MainWindow::sltSourcePresetSelectedFromFP(bool Selected) { m_bSelectedFromPanel = Selected; }

void MainWindow::sltSoloAudio(bool On) {
#ifdef PANELMENU_B
    (void)On;
#else
    // A repeated state is dropped, so an operator who leaves the audio options page while solo
    // stays on is not pulled back by the next identical message.
    if (On == m_bSolo) return;
    m_bSelectedFromPanel = false;
    ShowFromOutside(On ? PI_AUDIO_OPTIONS : PI_MAIN_MENU);
    // Changed last, so the pages' cancel slots still run under the old solo state.
    m_bSolo = On;
#endif
}

// The recall's contents are not used, only its arrival. Example without solo: the operator picks a
// preset on the panel, which sets the flag; the recall arrives with the preset page on show, so
// the flag is cleared and the page stays. The next recall finds the flag clear and shows the main
// menu.
void MainWindow::sltWebRecalledPreset(const PresetRecall_s*) {
#ifdef PANELMENU_B
    // In this variant each recall leads to the main menu, even one chosen on the panel.
    ShowFromOutside(PI_MAIN_MENU);
#else
    const int Shown = CurrentPage();
    if (m_bSolo) {
        // During solo only the source page can stay; a choice made on the preset page still leads
        // to the audio options page.
        if (Shown == PI_SOURCE_SELECT && m_bSelectedFromPanel) {
            m_bSelectedFromPanel = false;
            return;
        }
        m_bSelectedFromPanel = false;
        ShowFromOutside(PI_AUDIO_OPTIONS);
        return;
    }
    // Outside solo both selection pages can stay, and clearing the flag limits that to one recall
    // per choice.
    if ((Shown == PI_PRESET_SELECT || Shown == PI_SOURCE_SELECT) && m_bSelectedFromPanel) {
        m_bSelectedFromPanel = false;
        return;
    }
    ShowFromOutside(PI_MAIN_MENU);
#endif
}
