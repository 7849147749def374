/*
 * Shows the network settings for editing and publishes them on Save. m_IpSet holds the settings
 * last received or saved, while the button texts hold the edit in progress: Save copies the texts
 * into m_IpSet, and Cancel or a received configuration copies the other way. A tap on a field
 * opens the keypad, and m_iField remembers the field, 1 to 4 or 0 for none, until the value comes
 * back. initIpPublisher has to be called before Save can send anything.
 */
#include "PageNetwork.h"

#include <QGridLayout>
#include <cstdio>
#include <cstring>

#include "ButtonStyle.h"
#include "FpVariant.h"
#include "IpValidate.h"
#include "Platform/UnitAssert.h"
#include "SysColor.h"
#include "ZmqQtPublisher.h"

namespace {
const char* const FieldNames[4] = {"Address", "Mask", "Gateway", "DNS"};

// Plain functions with the signature that the keypad's validator pointer asks for.
bool ValidAddress(const QString& Value) { return FpIp::IsValidAddress(Value); }
bool ValidNetmask(const QString& Value) { return FpIp::IsValidNetmask(Value); }

// Takes the array by reference so that sizeof gives 16; longer text is cut to 15 characters and a
// terminator.
void SetField(char (&Field)[16], const char* pText) { std::snprintf(Field, sizeof(Field), "%s", pText); }

// Maps an index to a field in the order of FieldNames. The reference keeps the array size of 16
// visible to callers; an index other than 0, 1 or 2 gives Dns.
char (&FieldOf(IpSet_st& Set, int iIndex))[16] {
    switch (iIndex) {
        case 0:
            return Set.IpAddress;
        case 1:
            return Set.Netmask;
        case 2:
            return Set.Gateway;
        default:
            return Set.Dns;
    }
}
}  // namespace

cPageNetwork::cPageNetwork(QWidget* pParent) : cPageBase(pParent) {
    // Start values shown until a configuration is received. DHCP is on, so the four entries start
    // disabled.
    std::memset(&m_IpSet, 0, sizeof(m_IpSet));
    SetField(m_IpSet.IpAddress, "172.27.2.10");
    SetField(m_IpSet.Netmask, "255.255.0.0");
    SetField(m_IpSet.Gateway, "172.27.0.1");
    SetField(m_IpSet.Dns, "172.27.123.124");
    m_IpSet.IsDhcp = true;

    const bool bLarge = FpVariant::IsLarge();
    const int iEntryFont = bLarge ? 18 : 16;

    m_pTitle = new cLabelMenu(this);
    m_pTitle->setText(QStringLiteral("Network Config"));

    m_pSave = new cButtonStyled(this);
    m_pSave->setText(QStringLiteral("Save"));
    m_pSave->setStyleSheet(cButtonStyle::Get(QStringLiteral("GreenWhiteGreen")));
    m_pSave->setGeometry(bLarge ? QRect(220, 10, 120, 40) : QRect(160, 10, 70, 30));
    m_pSave->AdjustFontSize(16);
    m_pCancel = new cButtonStyled(this);
    m_pCancel->setText(QStringLiteral("Cancel"));
    m_pCancel->setStyleSheet(cButtonStyle::Get(QStringLiteral("PinkRed")));
    m_pCancel->setGeometry(bLarge ? QRect(350, 10, 120, 40) : QRect(240, 10, 70, 30));
    m_pCancel->AdjustFontSize(16);

    QWidget* pArea = new QWidget(this);
    pArea->setGeometry(bLarge ? QRect(8, 63, 464, 218) : QRect(10, 42, 300, 195));
    QPalette Pal = pArea->palette();
    Pal.setBrush(QPalette::All, QPalette::Window, QBrush(cSysColor::GetColor(QStringLiteral("GrayDark"))));
    pArea->setPalette(Pal);
    pArea->setAutoFillBackground(true);
    QGridLayout* pGrid = new QGridLayout(pArea);

    m_pDhcp = new cButtonStyled(pArea);
    m_pDhcp->setText(QStringLiteral("Use DHCP"));
    m_pDhcp->setStyleSheet(cButtonStyle::Get(QStringLiteral("BlueWhite")));
    m_pDhcp->setCheckable(true);
    m_pDhcp->AdjustFontSize(iEntryFont);
    m_pDhcp->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pGrid->addWidget(m_pDhcp, 0, 0, 1, 4);
    // Row 0 holds the DHCP button, so field i goes to row i + 1, with its name in column 0 and its
    // value across columns 1 to 3.
    for (int i = 0; i < 4; ++i) {
        m_pNames[i] = new cButtonStyled(pArea);
        m_pNames[i]->setText(QString::fromLatin1(FieldNames[i]));
        m_pNames[i]->setStyleSheet(cButtonStyle::Get(QStringLiteral("BlueWhite")));
        m_pNames[i]->AdjustFontSize(iEntryFont);
        m_pNames[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_pValues[i] = new cButtonStyled(pArea);
        m_pValues[i]->setStyleSheet(cButtonStyle::Get(QStringLiteral("AquaLight")));
        m_pValues[i]->AdjustFontSize(iEntryFont);
        m_pValues[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pGrid->addWidget(m_pNames[i], i + 1, 0);
        pGrid->addWidget(m_pValues[i], i + 1, 1, 1, 3);
    }

    m_pKeyboard = new cNumericKeyboard(this);

    using Slot = void (cPageNetwork::*)();
    // Must keep the order of FieldNames, as the index links the buttons to their slot. Name and
    // value of a field open the same editor.
    const Slot FieldSlots[4] = {&cPageNetwork::sltAddress, &cPageNetwork::sltMask, &cPageNetwork::sltGateway,
                                &cPageNetwork::sltDns};
    bool bOk = true;
    for (int i = 0; i < 4; ++i) {
        bOk &= static_cast<bool>(connect(m_pNames[i], &QPushButton::clicked, this, FieldSlots[i]));
        bOk &= static_cast<bool>(connect(m_pValues[i], &QPushButton::clicked, this, FieldSlots[i]));
    }
    bOk &= static_cast<bool>(connect(m_pDhcp, &QPushButton::clicked, this, &cPageNetwork::sltToggleDhcpMode));
    bOk &= static_cast<bool>(connect(m_pSave, &QPushButton::clicked, this, &cPageNetwork::sltSaveExit));
    bOk &= static_cast<bool>(connect(m_pCancel, &QPushButton::clicked, this, &cPageNetwork::sltCancelExit));
    bOk &= static_cast<bool>(
        connect(m_pKeyboard, &cNumericKeyboard::sigNewValue, this, &cPageNetwork::sltReceiveValue));
    if (!bOk) std::printf(BRX_ERROR "sig/slot connect failed in PageNetwork.\n");

    UpdateGraphicsFromIpSet();
}

void cPageNetwork::initIpPublisher(cZmqQtPublisher* pPubHwConfig_in) {
    UNIT_ASSERT(__null != pPubHwConfig_in);
    // A second call replaces the earlier publisher; deleting a null pointer does nothing.
    delete m_pIpPub;
    m_pIpPub = new cJpnIpSet(pPubHwConfig_in, this);
}

void cPageNetwork::SetEntriesEnabled(bool bEnabled) {
    for (int i = 0; i < 4; ++i) {
        m_pNames[i]->setEnabled(bEnabled);
        m_pValues[i]->setEnabled(bEnabled);
    }
}

void cPageNetwork::UpdateGraphicsFromIpSet() {
    m_pDhcp->setChecked(m_IpSet.IsDhcp);
    // setChecked does not emit clicked, so sltToggleDhcpMode does not run and the entries have to
    // be switched here.
    SetEntriesEnabled(!m_IpSet.IsDhcp);
    for (int i = 0; i < 4; ++i) {
        const char(&Field)[16] = FieldOf(m_IpSet, i);
        // Reads 15 characters at most, so a field without a terminator is not overrun.
        m_pValues[i]->setText(QString::fromLatin1(Field, static_cast<int>(strnlen(Field, 15))));
    }
}

void cPageNetwork::UpdateIpSetFromGraphics() {
    std::memset(&m_IpSet, 0, sizeof(m_IpSet));
    m_IpSet.IsDhcp = m_pDhcp->isChecked();
    // With DHCP on, the four address fields are left zeroed, whatever the buttons show.
    if (m_IpSet.IsDhcp) return;
    for (int i = 0; i < 4; ++i) FpIp::CopyField(FieldOf(m_IpSet, i), m_pValues[i]->text());
}

// iField counts from 1, because 0 in m_iField means that no field is being edited; the arrays are
// indexed with iField - 1.
void cPageNetwork::EditField(int iField) {
    m_KeyData.Title = m_pNames[iField - 1]->text();
    m_KeyData.Value = m_pValues[iField - 1]->text();
    // Only an address (a contiguous mask for the mask) can be entered.
    m_KeyData.pValidator = iField == 2 ? &ValidNetmask : &ValidAddress;
    // Above the keypad's range, so Setup turns it into 15, the length of the longest dotted
    // address.
    m_KeyData.MaxLength = 32;
    m_iField = iField;
    m_pKeyboard->Setup(m_KeyData);
    m_pKeyboard->show();
    m_pKeyboard->raise();
}

void cPageNetwork::sltAddress() { EditField(1); }
void cPageNetwork::sltMask() { EditField(2); }
void cPageNetwork::sltGateway() { EditField(3); }
void cPageNetwork::sltDns() { EditField(4); }

void cPageNetwork::sltReceiveValue(QString Value) {
    // Ignores a value that arrives while no edit is open. An accepted one changes only the button
    // text; m_IpSet is not touched before Save.
    if (m_iField < 1 || m_iField > 4) return;
    m_pValues[m_iField - 1]->setText(Value);
    m_iField = 0;
}

// A checkable button has already changed state when clicked is emitted, so isChecked gives the new
// mode.
void cPageNetwork::sltToggleDhcpMode() { SetEntriesEnabled(!m_pDhcp->isChecked()); }

void cPageNetwork::sltSaveExit() {
    m_pKeyboard->hide();
    m_pKeyboard->ResetValues();
    m_iField = 0;
    // UpdateIpSetFromGraphics overwrites m_IpSet, so the old settings are kept to be put back if
    // the check fails. In that case the page stays open with the typed texts, and a later Cancel
    // can still restore the old ones.
    IpSet_st Stored = m_IpSet;
    UpdateIpSetFromGraphics();
    if (!FpIp::IsValidSettings(m_IpSet)) {
        m_IpSet = Stored;
        std::printf(BRX_ERROR "Network settings not valid, not sent.\n");
        return;
    }
    if (m_pIpPub != nullptr)
        m_pIpPub->Publish(m_IpSet);
    else
        std::printf(BRX_ERROR "No publisher for the network settings.\n");
    emit sigExitToPage(static_cast<PageIndex_e>(3));
}

// Drops the edit by redrawing from m_IpSet and closing the keypad. It emits nothing; sltCancelExit
// adds the change of page.
void cPageNetwork::sltForceCancelExit() {
    UpdateGraphicsFromIpSet();
    m_pKeyboard->hide();
    m_pKeyboard->ResetValues();
    m_iField = 0;
}

void cPageNetwork::sltCancelExit() {
    sltForceCancelExit();
    emit sigExitToPage(static_cast<PageIndex_e>(3));
}

void cPageNetwork::sltNewConfigReceived(IpSet_st* pIpSet) {
    if (pIpSet == nullptr) return;
    std::memcpy(&m_IpSet, pIpSet, sizeof(m_IpSet));
    // The struct is copied as raw bytes, so each field gets a terminator here in case the sender
    // left none.
    for (int i = 0; i < 4; ++i) FieldOf(m_IpSet, i)[15] = '\0';
    UpdateGraphicsFromIpSet();
    // A received configuration also ends an edit in progress, and the text typed so far is lost.
    m_pKeyboard->hide();
    m_pKeyboard->ResetValues();
    m_iField = 0;
}
