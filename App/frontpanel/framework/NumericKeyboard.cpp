/*
 * Shows a keypad panel for typing an address and hands the text back by signal. A page calls Setup
 * with title, start value, validator and length, and then shows the widget itself. The editing
 * slots change m_Value and finish in ShowValue, which redraws the text and lets the validator
 * decide whether Enter can be used. Enter and Cancel both hide the keypad and reset it before they
 * signal, so each use needs a new Setup.
 */
#include "NumericKeyboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>

#include "ButtonStyle.h"
#include "FpVariant.h"
#include "LabelStyle.h"
#include "SysColor.h"
#include "ZmqQtPublisher.h"

namespace {
const int KeyFontPx = 16;

cButtonStyled* MakeButton(QWidget* pParent, const char* pText, const char* pStyle, int iMinWidth) {
    cButtonStyled* pButton = new cButtonStyled(pParent);
    pButton->setText(QString::fromLatin1(pText));
    pButton->setStyleSheet(cButtonStyle::Get(QString::fromLatin1(pStyle)));
    pButton->setMinimumSize(iMinWidth, 40);
    pButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pButton->AdjustFontSize(KeyFontPx);
    return pButton;
}
}  // namespace

cNumericKeyboard::cNumericKeyboard(QWidget* pParent) : cPageBase(pParent) {
    QWidget* pPanel = new QWidget(this);
    pPanel->setGeometry(FpVariant::IsLarge() ? QRect(90, 10, 300, 252) : QRect(10, 10, 300, 220));
    QPalette Pal = pPanel->palette();
    Pal.setBrush(QPalette::All, QPalette::Window, QBrush(cSysColor::GetColor(QStringLiteral("GrayDark"))));
    pPanel->setPalette(Pal);
    pPanel->setAutoFillBackground(true);

    m_pTitle = new cLabelStyled(pPanel);
    m_pTitle->setStyleSheet(cLabelStyle::Get(QStringLiteral("BlueLighterBlack")));
    m_pTitle->AdjustFont(KeyFontPx, eFontStyleNormal);
    m_pValueLabel = new cLabelStyled(pPanel);
    m_pValueLabel->setStyleSheet(cLabelStyle::Get(QStringLiteral("YellowLightBlack")));
    m_pValueLabel->AdjustFont(KeyFontPx, eFontStyleNormal);
    QHBoxLayout* pTop = new QHBoxLayout();
    pTop->setSpacing(0);
    pTop->addWidget(m_pTitle, 0);
    pTop->addWidget(m_pValueLabel, 2);

    // Twelve keys in rows of three: index 9, "255", lands in row 3, column 0. That key types three
    // characters at once.
    static const char* const KeyTexts[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "255", "0", "."};
    QGridLayout* pGrid = new QGridLayout();
    m_pKeys = new QButtonGroup(this);
    for (int i = 0; i < 12; ++i) {
        cButtonStyled* pKey = MakeButton(pPanel, KeyTexts[i], "BlueWhite", 40);
        pGrid->addWidget(pKey, i / 3, i % 3);
        m_pKeys->addButton(pKey, i);
    }
    m_pBackspace = MakeButton(pPanel, "Backspace", "BlueWhite", 100);
    m_pClear = MakeButton(pPanel, "Clear", "BlueWhite", 100);
    m_pCancel = MakeButton(pPanel, "Cancel", "PinkRed", 100);
    m_pEnter = MakeButton(pPanel, "Enter", "GreenWhiteGreen", 100);
    // The four action keys start at column 3, right of the digit columns 0 to 2, and span two
    // columns each.
    pGrid->addWidget(m_pBackspace, 0, 3, 1, 2);
    pGrid->addWidget(m_pClear, 1, 3, 1, 2);
    pGrid->addWidget(m_pCancel, 2, 3, 1, 2);
    pGrid->addWidget(m_pEnter, 3, 3, 1, 2);

    QVBoxLayout* pMain = new QVBoxLayout(pPanel);
    pMain->setContentsMargins(6, 6, 6, 6);
    pMain->addLayout(pTop);
    pMain->addLayout(pGrid, 1);

    bool bOk = static_cast<bool>(
        connect(m_pKeys, &QButtonGroup::buttonClicked, this, &cNumericKeyboard::sltTextButtonClicked));
    bOk &= static_cast<bool>(
        connect(m_pBackspace, &QPushButton::clicked, this, &cNumericKeyboard::sltBackspace));
    bOk &= static_cast<bool>(connect(m_pClear, &QPushButton::clicked, this, &cNumericKeyboard::sltClear));
    bOk &= static_cast<bool>(connect(m_pCancel, &QPushButton::clicked, this, &cNumericKeyboard::sltExit));
    bOk &= static_cast<bool>(connect(m_pEnter, &QPushButton::clicked, this, &cNumericKeyboard::sltEnter));
    if (!bOk) std::printf(BRX_ERROR "Sig/Slot connect failed in Numeric keyboard.\n");

    // Has to follow the creation of the labels and of Enter, which it writes to. The keypad then
    // stays hidden until a page shows it.
    ResetValues();
    hide();
}

// A missing validator is replaced by one that accepts everything, so m_pValidator is not null and
// ShowValue can call it unchecked.
void cNumericKeyboard::Setup(const KeyboardData_s& Data) {
    m_pValidator = Data.pValidator != nullptr ? Data.pValidator : &cNumericKeyboard::AlwaysValid;
    m_pTitle->setText(Data.Title);
    // Out-of-range limits fall back to the longest dotted address.
    m_MaxLength = (Data.MaxLength >= 16 || Data.MaxLength < 1) ? 15 : Data.MaxLength;
    // Uses the limit settled just above: a page that passes 32 gets 15, and a longer start value
    // is cut to that.
    m_Value = Data.Value.left(m_MaxLength);
    ShowValue();
}

void cNumericKeyboard::ResetValues() {
    m_pValidator = &cNumericKeyboard::AlwaysValid;
    m_pTitle->setText(QStringLiteral("Name"));
    m_MaxLength = 15;
    m_Value.clear();
    ShowValue();
}

// The label and the state of Enter follow m_Value only through this call, so code that changes
// m_Value has to end with it.
void cNumericKeyboard::ShowValue() {
    m_pValueLabel->setText(m_Value);
    m_pEnter->setEnabled(m_pValidator(m_Value));
}

void cNumericKeyboard::sltTextButtonClicked(QAbstractButton* pButton) {
    if (pButton == nullptr) return;
    QString Key = pButton->text();
    // A key is taken whole or not at all. With 13 of 15 characters typed, "255" would make 16 and
    // is dropped, while "1" still fits.
    if (m_Value.size() < m_MaxLength && m_Value.size() + Key.size() <= m_MaxLength) m_Value.append(Key);
    ShowValue();
}

void cNumericKeyboard::sltClear() {
    m_Value.clear();
    ShowValue();
}

// Replaces the text as if it had been typed, cut to the current limit, without emitting
// sigNewValue.
void cNumericKeyboard::sltNewValue(QString Value) {
    m_Value = Value.left(m_MaxLength);
    ShowValue();
}

void cNumericKeyboard::sltBackspace() {
    // Removes one character, so a "255" typed with one key takes three presses to delete.
    if (!m_Value.isEmpty()) m_Value.chop(1);
    ShowValue();
}

void cNumericKeyboard::sltEnter() {
    // Enter is disabled for a refused value; a direct call is refused too.
    if (!m_pValidator(m_Value)) return;
    // Copied because ResetValues clears m_Value before the signal is sent.
    QString Value = m_Value;
    std::printf(" %s was entered.\n", Value.toLatin1().constData());
    hide();
    ResetValues();
    // Emitted last, so a receiver can call Setup and show the keypad again without the reset
    // undoing it.
    emit sigNewValue(Value);
}

void cNumericKeyboard::sltExit() {
    hide();
    ResetValues();
    emit sigExitKeyboard();
}
