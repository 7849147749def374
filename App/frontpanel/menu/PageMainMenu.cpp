/*
 * Builds two button pages of the front panel: a main menu that callers fill through AddButton, and
 * a fixed grid of system options. Main menu presses pass through one signal mapper and come out as
 * sigSwitchScreen with the page index given for the button. On the options page most buttons ask
 * for a page through sigExitToPage, while the main menu and speaker buttons also steer the meter
 * display. For that, sltSwitchSpeakers marks a speaker visit in m_MeterPage and m_bToneSave, and
 * sltSwitchMeters ends it.
 */
#include "PageMainMenu.h"

#include <QGridLayout>
#include <QSignalMapper>
#include <QVBoxLayout>
#include <cstdio>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpVariant.h"
#include "LabelMenu.h"
#include "MenuPages.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

cMainMenuPage::cMainMenuPage(QWidget* pParent) : cPageBase(pParent) {
    const FpVariant_s& V = FpVariant::Get();
    setGeometry(0, 0, V.iScreenWidth, V.iScreenHeight);
    m_pMapper = new QSignalMapper(this);
    connect(m_pMapper, &QSignalMapper::mappedInt, this, &cMainMenuPage::sigSwitchScreen);
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->setContentsMargins(8, 4, 8, 8);
    m_pTitle = new cLabelMenu(this);
    m_pTitle->setText("Main Menu");
    pBox->addWidget(m_pTitle);
    m_pGrid = new QGridLayout();
    m_pGrid->setSpacing(8);
    // The stretch factor of 1 gives the grid the height left under the title, which the Expanding
    // buttons then share.
    pBox->addLayout(m_pGrid, 1);
}

// Cells fill from left to right in two columns, so the order of the calls fixes the layout: the
// first three buttons land at (0,0), (0,1) and (1,0).
void cMainMenuPage::AddButton(const QString& Text, uint8_t PageIndex, const char* pImage) {
    cButtonStyled* pButton = new cButtonStyled(this);
    pButton->setText(Text);
    pButton->setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));
    pButton->AdjustFontSize(18);
    if (pImage != nullptr) pButton->SetBackgroundImage(pImage);
    pButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pGrid->addWidget(pButton, m_Row, m_Column);
    if (m_Column == 0) {
        m_Column = 1;
    } else {
        m_Column = 0;
        ++m_Row;
    }
    // map() looks up its sender in the mapper, so a press emits nothing unless setMapping has
    // registered the button. qOverload picks the form without arguments, and the bool of clicked
    // is dropped.
    connect(pButton, &QPushButton::clicked, m_pMapper, qOverload<>(&QSignalMapper::map));
    m_pMapper->setMapping(pButton, int(PageIndex));
}

cSysOptions::cSysOptions(QWidget* pParent) : cPageBase(pParent) {
    const FpVariant_s& V = FpVariant::Get();
    setGeometry(0, 0, V.iScreenWidth, V.iScreenHeight);
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->setContentsMargins(6, 4, 6, 4);
    QGridLayout* pGrid = new QGridLayout();
    pGrid->setSpacing(6);
    pBox->addLayout(pGrid);
    pBox->addStretch(1);

    cLabelMenu* pTitle = new cLabelMenu(this);
    pTitle->setText("System Options");
    pGrid->addWidget(pTitle, 0, 0);
    cButtonMain* pMain = new cButtonMain(this);
    pGrid->addWidget(pMain, 0, 1);

    auto Make = [this](const char* pText) {
        cButtonMain* pButton = new cButtonMain(this);
        pButton->setText(pText);
        pButton->AdjustFontSize(14);
        return pButton;
    };
    cButtonMain* pNetworkSettings = Make("Network \nSettings");
    cButtonMain* pSpeakerOptions = Make("Speaker \nOptions");
    cButtonMain* pSystemUpdate = Make("System \nUpdate");
    cButtonMain* pFactoryReset = Make("Factory \nReset");
    cButtonMain* pSystemReboot = Make("System \nReboot");
    cButtonMain* pSystemInformation = Make("System \nInformation");
    pGrid->addWidget(pNetworkSettings, 1, 0);
    pGrid->addWidget(pSpeakerOptions, 1, 1);
    pGrid->addWidget(pSystemUpdate, 2, 0);
    pGrid->addWidget(pFactoryReset, 2, 1);
    pGrid->addWidget(pSystemReboot, 3, 0);
    pGrid->addWidget(pSystemInformation, 3, 1);

    bool Ok = true;
    // Leaving to the main menu first, then the meter boards are told.
    Ok &= bool(connect(pMain, &QPushButton::clicked, this, &cPageBase::sigExitToMainMenu));
    // Qt runs the slots of one signal in the order they were connected, so swapping these two
    // connections would swap the order of the actions.
    Ok &= bool(connect(pMain, &QPushButton::clicked, this, &cSysOptions::sltSwitchMeters));
    // The inner lambda runs long after the constructor has returned, so it holds Page by value;
    // only the outer one may refer to the local Ok.
    auto ToPage = [this, &Ok](QPushButton* pButton, PageIndex_e Page) {
        Ok &=
            bool(connect(pButton, &QPushButton::clicked, this, [this, Page]() { emit sigExitToPage(Page); }));
    };
    ToPage(pNetworkSettings, PI_NETWORK);
    ToPage(pFactoryReset, PI_RESET_FACTORY);
    ToPage(pSystemUpdate, PI_SYSTEM_UPDATE);
    ToPage(pSystemReboot, PI_SYSTEM_REBOOT);
    ToPage(pSystemInformation, PI_SYSTEM_INFO);
    Ok &= bool(connect(pSpeakerOptions, &QPushButton::clicked, this, &cSysOptions::sltSwitchSpeakers));
#ifndef PANELMENU_B
    // With PANELMENU_B defined this button is not created and m_pAudioOptions stays null, which is
    // why sltSoloAudio tests it.
    m_pAudioOptions = Make("Audio \nOptions");
    pGrid->addWidget(m_pAudioOptions, 4, 0);
    ToPage(m_pAudioOptions, PI_AUDIO_OPTIONS);
    // The hidden button keeps its grid cell so that the others stay put.
    QSizePolicy Policy = m_pAudioOptions->sizePolicy();
    Policy.setRetainSizeWhenHidden(true);
    m_pAudioOptions->setSizePolicy(Policy);
#endif
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in System Options Page.\n");
}

void cSysOptions::InitPublisher(cZmqQtPublisher* pPub) {
    UNIT_ASSERT(nullptr != pPub);
    m_pMeters = new cJsonPublishMeters(pPub, this);
}

// The page number and the save mark are set even without a publisher, so that the way back still
// emits sigSaveToneInfo.
void cSysOptions::sltSwitchSpeakers() {
    m_MeterPage = 2;
    if (m_pMeters != nullptr) m_pMeters->PublishSetPage(2);
    m_bToneSave = true;
}

// After a speaker visit (page 2) this emits the save signal, publishes page 1 and puts the state
// back to 7 and false. A second press then finds neither condition true and does nothing more, so
// tone data is not saved again without a new visit.
void cSysOptions::sltSwitchMeters() {
    if (m_bToneSave) emit sigSaveToneInfo();
    if (m_MeterPage == 2 && m_pMeters != nullptr) m_pMeters->PublishSetPage(1);
    m_MeterPage = 7;
    m_bToneSave = false;
}

void cSysOptions::sltSoloAudio(bool On) {
    if (m_pAudioOptions != nullptr) m_pAudioOptions->setVisible(On);
}
