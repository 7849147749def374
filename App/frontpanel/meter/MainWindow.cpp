/*
 * Builds the meter window, stacks its pages and joins them to the listeners for the main board and
 * the other board. The constructor creates the objects and selects the audio meter; Init then
 * starts the links and makes the connections. Incoming data goes from a listener's signal straight
 * to page slots, while requests for a page end in sltExitToPage or sltMainPage, which change the
 * stack. The Pages table, filled by SetPageStack, translates page indexes into widgets for both
 * switching and CurrentPage.
 */
#include "MainWindow.h"

#include <Contracts/Wire.h>

#include <QLabel>
#include <QPalette>
#include <QStackedWidget>
#include <cstdio>

#include "JsonParseLoudnessData.h"
#include "JsonParseMenuInfo.h"
#include "JsonParseMeterData.h"
#include "JsonParsePeerBase.h"
#include "JsonParseRotaryEncoder.h"
#include "MainMenuPage.h"
#include "MeterGeometry.h"
#include "NetworkManageIp.h"
#include "PageAudioMeter.h"
#include "PageDolbyMetaData.h"
#include "PageDolbyMeter.h"
#include "PageToneMeters.h"
#include "PageToneOptions.h"
#include "PeerCommHandler.h"
#include "SingletonGlobal.h"
#include "ZmqQtPublisher.h"

// The order of the steps matters: the addresses come first, then the shared instance that needs
// the own address, then the pages that use that instance, and last the page table that the first
// page switch reads.
MainWindow::MainWindow(QWidget* pParent) : QMainWindow(pParent) {
    setGeometry(0, 0, MeterGeom::ScreenWidth, MeterGeom::ScreenHeight);
    QPalette Pal = palette();
    Pal.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black, Qt::SolidPattern));
    setPalette(Pal);
    setAutoFillBackground(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    pNetwork = new cNetworkManageIp(nullptr);
    MainBoardIp = pNetwork->GetBoardIP();
    OwnIp = cNetworkManageIp::GetBoardIpForInterface(QStringLiteral("eth0"));
    // Before any page: pages ask for the instance without an address.
    cSingletonGlobal::GetInstance(OwnIp.toLatin1().constData());
    // The two boards have a fixed pair of addresses. Any own address other than the first of the
    // pair, an empty one included, makes the first one the peer.
    PeerIp =
        OwnIp == QLatin1String("169.254.2.3") ? QStringLiteral("169.254.2.4") : QStringLiteral("169.254.2.3");

    pStack = new QStackedWidget(this);
    pStack->setGeometry(rect());
    setCentralWidget(pStack);

    pMainMenu = new cMainMenuPage(this);
    pAudioMeter = new cPageAudioMeter(this);
    pToneMeters = new cPageToneMeters(this);
    pToneOptions = new cPageToneOptions(this);
    pDolbyMetaData = new cPageDolbyMetaData(this);
    pDolbyMeter = new cPageDolbyMeter(this);
    pPageChanger = new cPeerCommHandler(this);
    pPeerListener = new cJsonParsePeerBase(this);
    pMenuListener = new cJsonParseMenuInfo(this);
    pPublisher = new cZmqQtPublisher(this);
    pMeterListener = new cJsonParseMeterData(this);
    pEncoderListener = new cJsonParseRotaryEncoder(this);
    pLoudnessListener = new cJsonParseLoudnessData(this);

    // Must run before the switch below, because sltExitToPage refuses an index whose table entry
    // is still null.
    SetPageStack();
    sltExitToPage(PI_AUDIO_METER);
}

// pNetwork is created with nullptr instead of this window, so it is deleted here. The pages and
// the stack are child widgets and go with the window.
MainWindow::~MainWindow() { delete pNetwork; }

// The main menu is added by hand because it needs no button to itself and none of the exit
// connections that AddPage makes. As the first widget added, it is the stack's current one until
// the constructor selects the audio meter.
void MainWindow::SetPageStack() {
    pStack->addWidget(pMainMenu);
    Pages[PI_MAIN_MENU] = pMainMenu;
    AddPage(QStringLiteral("Audio Meter"), pAudioMeter, PI_AUDIO_METER, nullptr);
    AddPage(QStringLiteral("Tone Meters"), pToneMeters, PI_TONE_METERS, nullptr);
    AddPage(QStringLiteral("Tone Options"), pToneOptions, PI_TONE_OPTIONS, nullptr);
    AddPage(QStringLiteral("Dolby MetaData"), pDolbyMetaData, PI_DOLBY_METADATA, nullptr);
    AddPage(QStringLiteral("Dolby Meter"), pDolbyMeter, PI_DOLBY_METER, nullptr);
}

// Registers a page in the stack, the table and the menu, then connects its exit signals. PageIndex
// must be within the six entries of Pages, as it is not checked here. The order of the calls sets
// the order of the menu buttons.
void MainWindow::AddPage(const QString& ButtonText, QWidget* pPage, int PageIndex, const char* pImageName) {
    pStack->addWidget(pPage);
    Pages[PageIndex] = pPage;
    pMainMenu->AddButton(ButtonText, uint8_t(PageIndex), pImageName);
    ++ButtonIndex;
    // The static_cast makes no check at run time, so pPage must really be a cPageBase even though
    // the parameter accepts any widget.
    cPageBase* pBase = static_cast<cPageBase*>(pPage);
    bool Ok = bool(connect(pBase, &cPageBase::sigExitToMainMenu, this, &MainWindow::sltMainPage));
    Ok &= bool(connect(pBase, &cPageBase::sigExitToPage, this, &MainWindow::sltExitToPage));
    Ok &= bool(connect(this, &MainWindow::sigForceCancelExit, pBase, &cPageBase::sltForceCancelExit));
    if (!Ok) printf("BRX_ERROR : Sig/Slot connect failure in AddPage().\n");
}

// Call it once after construction. A second call would repeat the connects, and Qt then runs a
// slot once for each connection when the signal comes.
void MainWindow::Init() {
    // The byte array stays in a local because constData points into it, and the pointer has to
    // remain valid through the four calls below.
    const QByteArray MainBoard = MainBoardIp.toLatin1();
    pMeterListener->SetupAndRun(MainBoard.constData());
    pEncoderListener->SetupAndRun(MainBoard.constData());
    pMenuListener->SetupAndRun(MainBoard.constData());
    pLoudnessListener->SetupAndRun(MainBoard.constData());
    // One publisher serves the four pages below; its socket is initialised before they receive the
    // pointer.
    pPublisher->InitSocket(Wire::Ports::Peer.pText);
    pAudioMeter->InitClusterChannelPublisher(pPublisher);
    pDolbyMeter->InitClusterChannelPublisher(pPublisher);
    pToneMeters->InitPublisher(pPublisher);
    pToneOptions->InitPublisher(pPublisher);
    // The temporary byte array lives until the end of this statement, so the address text is valid
    // during the call and no longer.
    pPeerListener->SetupAndRun(PeerIp.toLatin1().constData());
    ConnectSignals();
}

// A connect result converts to false on failure. The &= operator does not short-circuit, so the
// remaining connections are still made after a failed one, and a single message at the end reports
// that something failed without saying which.
void MainWindow::ConnectSignals() {
    bool Ok = true;
    Ok &= bool(connect(pMainMenu, &cMainMenuPage::sigSwitchScreen, this, &MainWindow::sltSwitchPage));
    Ok &= pMainMenu->ConnectSignals();
    Ok &= bool(connect(pMeterListener, &cJsonParseMeterData::sigNewMeterData, pAudioMeter,
                       &cPageAudioMeter::sltPullMeterData));
    // Encoder events go to the audio, Dolby and tone meter pages alike. Qt also delivers signals
    // to hidden widgets, and this window does not filter them by the current page.
    Ok &= bool(connect(pEncoderListener, &cJsonParseRotaryEncoder::sigRotaryEncoderEvent, pAudioMeter,
                       &cPageAudioMeter::sltRotaryEncoderEvent));
    Ok &= bool(connect(pPeerListener, &cJsonParsePeerBase::sigUpdateClusterSolo, pAudioMeter,
                       &cPageAudioMeter::sltUpdateSoloCluster));
    Ok &= bool(connect(pPeerListener, &cJsonParsePeerBase::sigUpdateChannelSolo, pAudioMeter,
                       &cPageAudioMeter::sltUpdateSoloChannel));
    // This slot has two sources: the other board here and the menu link's sigSetLoudnessClusterBar
    // further down.
    Ok &= bool(connect(pPeerListener, &cJsonParsePeerBase::sigSetLoudnessCluster, pAudioMeter,
                       &cPageAudioMeter::sltUpdateLoudnessCluster));
    Ok &= bool(connect(pPeerListener, &cJsonParsePeerBase::sigSetNextLoudness, pAudioMeter,
                       &cPageAudioMeter::sltSetLoudnessMode));
    // A sigSwitchPage from the menu link goes through the page changer, whose own signal then
    // reaches sltExitToPage. The menu link's sigExitToPage is connected to sltExitToPage directly
    // and skips that step.
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSwitchPage, pPageChanger,
                       &cPeerCommHandler::slotExitToPage));
    Ok &= bool(connect(pPageChanger, &cPeerCommHandler::sigSwitchPage, this, &MainWindow::sltExitToPage));
    Ok &= bool(connect(pPageChanger, &cPeerCommHandler::sigShowNotice, this, &MainWindow::ShowNotice));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSetSoloChannel, pAudioMeter,
                       &cPageAudioMeter::sltSetSoloChannel));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSetSoloCluster, pAudioMeter,
                       &cPageAudioMeter::sltSetSoloCluster));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSetMuteClusters, pAudioMeter,
                       &cPageAudioMeter::sltSetMuteClusters));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewChanConfig, pAudioMeter,
                       &cPageAudioMeter::sltSetChanConfig));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigWebRecalledPreset, pAudioMeter,
                       &cPageAudioMeter::sltPresetRecalled));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSourceSelected, pAudioMeter,
                       &cPageAudioMeter::sltSourceSelected));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigExitToPage, this, &MainWindow::sltExitToPage));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewDolbyDetectData, pAudioMeter,
                       &cPageAudioMeter::sltDolbyDetectInfo));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSetLoudnessClusterBar, pAudioMeter,
                       &cPageAudioMeter::sltUpdateLoudnessCluster));
    Ok &= bool(connect(pLoudnessListener, &cJsonParseLoudnessData::sigNewLoudnessData, pAudioMeter,
                       &cPageAudioMeter::sltSetLoudnessData));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigLoudnessConfig, pAudioMeter,
                       &cPageAudioMeter::sltSetLoudnessConfig));
    Ok &= bool(connect(pMeterListener, &cJsonParseMeterData::sigNewMeterData, pDolbyMeter,
                       &cPageDolbyMeter::sltPullMeterData));
    Ok &= bool(connect(pEncoderListener, &cJsonParseRotaryEncoder::sigRotaryEncoderEvent, pDolbyMeter,
                       &cPageDolbyMeter::sltRotaryEncoderEvent));
    Ok &= bool(connect(pEncoderListener, &cJsonParseRotaryEncoder::sigRotaryEncoderEvent, pToneMeters,
                       &cPageToneMeters::sltRotaryEncoderEvent));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewToneInfoData, pToneMeters,
                       &cPageToneMeters::sltSetValues));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewToneInfoData, pToneOptions,
                       &cPageToneOptions::sltSetValues));
    // A connection from page to page: the tone meters hand their levels to the options page
    // without a listener in between.
    Ok &= bool(connect(pToneMeters, &cPageToneMeters::sigToneLevels, pToneOptions,
                       &cPageToneOptions::sltSetToneLevels));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewDolbyMetaData, pDolbyMetaData,
                       &cPageDolbyMetaData::sltSetDolbyMetaData));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigDolbyCrcErrInfo, pDolbyMeter,
                       &cPageDolbyMeter::sltSetCrcError));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewDolbyCluster, pDolbyMeter,
                       &cPageDolbyMeter::sltSetChanConfig));
#ifdef PANELMETER_B
    // Only the PANELMETER_B build connects solo audio, to both meter pages, and the other board's
    // flat tone message.
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSoloAudio, pAudioMeter,
                       &cPageAudioMeter::sltSoloAudio));
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigSoloAudio, pDolbyMeter,
                       &cPageDolbyMeter::sltSoloAudio));
    Ok &= bool(connect(pPeerListener, &cJsonParsePeerBase::sigNewToneFlat, pToneMeters,
                       &cPageToneMeters::sltSetFlatTone));
#else
    // In this build the metadata has two receivers, as the metadata page is connected above for
    // both builds.
    Ok &= bool(connect(pMenuListener, &cJsonParseMenuInfo::sigNewDolbyMetaData, pDolbyMeter,
                       &cPageDolbyMeter::sltSetDolbyMetaData));
#endif
    if (!Ok) printf("BRX_ERROR : Could not connect sig/slot in MainConnectSignals().\n");
}

// Looks up the stack's current widget in the table. Null entries are skipped so that an empty
// stack, whose current widget is null, gives -1 and not the index of an unfilled entry.
int MainWindow::CurrentPage() const {
    for (int i = 0; i < 6; ++i) {
        if (Pages[i] != nullptr && Pages[i] == pStack->currentWidget()) return i;
    }
    return -1;
}

// The menu's mapper delivers a plain int; the range is checked in sltExitToPage, not here.
void MainWindow::sltSwitchPage(int PageIndex) { sltExitToPage(PageIndex_e(PageIndex)); }

void MainWindow::sltMainPage() { pStack->setCurrentWidget(pMainMenu); }

// An index above the last page falls back to the main menu, while a negative one or one without a
// page leaves the current page on show.
void MainWindow::sltExitToPage(PageIndex_e NewPage) {
    const int Index = int(NewPage);
    if (Index > PI_DOLBY_METER) {
        printf("BRX_ERROR : sltExitToPage got an invalid page index: %d", Index);
        fflush(stdout);
        pStack->setCurrentWidget(pMainMenu);
        return;
    }
    // The negative test has to stand first: || stops there, so Pages is not read in front of its
    // start.
    if (Index < 0 || Pages[Index] == nullptr) {
        printf("BRX_ERROR : sltExitToPage got an invalid page index: %d\n", Index);
        return;
    }
    pStack->setCurrentWidget(Pages[Index]);
}

// Covers the whole window with the image. raise() puts the label above the page stack, and
// repaint() draws it at once instead of waiting for the event loop, so it is visible even if the
// caller is busy afterwards.
void MainWindow::ShowNotice(const QImage& Notice) {
    QLabel* pNotice = new QLabel(this);
    pNotice->setGeometry(rect());
    pNotice->setPixmap(QPixmap::fromImage(Notice));
    pNotice->show();
    pNotice->raise();
    pNotice->repaint();
}
