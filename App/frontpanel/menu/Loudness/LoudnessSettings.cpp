/*
 * Provides a titled group of exclusive option buttons and the settings page that uses two of them,
 * for alarm and monitoring mode. The page keeps one record, m_Config. sltLoudnessConfig replaces
 * it with an incoming record and refreshes texts and buttons, while a click changes one word in it
 * and SendChange passes the whole record on. Checking a button from code raises no click signal,
 * so an incoming record is not sent back.
 */
#include "LoudnessSettings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "ButtonStyle.h"
#include "LabelMenu.h"
#include "MenuPages.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

namespace {
// The index is the button id, and the same word serves as button text and as the value written to
// the record. Reordering or rewording changes all of these together, and the meter page compares
// the alarm words literally.
const char* const AlarmWords[4] = {"Over", "Under", "Both", "Off"};
const char* const ModeWords[2] = {"Manual", "Continuous"};

const char* const GroupSheet =
    "QLabel { color: white; font-size: 14px; background-color: rgba(128, 128, 128, 255); border-radius: 3px; "
    "padding: 3px; }"
    "QPushButton { color: black; background-color: #556b3f; border: 2px solid #005e00; border-radius: 3px; "
    "padding: 3px; }"
    "QPushButton:pressed { background-color: white; border-style: inset; }"
    "QPushButton:checked { background-color: #00bb00; }"
    "QPushButton:disabled { background-color: grey; border-style: flat; }";

// Clearing the whole field first leaves no bytes of a longer earlier word behind the new one,
// which matters because the record is passed on as a whole. At most 23 characters are copied, so
// the field stays terminated.
void SetField(char (&Field)[24], const char* pText) {
    memset(Field, 0, sizeof Field);
    snprintf(Field, sizeof Field, "%.23s", pText);
}

// Finds the button id for a word in the record: "Both" in AlarmWords gives 2. The full word must
// match, and -1 means that no button stands for it.
int WordIndex(const char (&Field)[24], const char* const* pWords, int Count) {
    for (int i = 0; i < Count; ++i) {
        if (strncmp(Field, pWords[i], sizeof Field) == 0) return i;
    }
    return -1;
}

// The length is bounded by the field, so text that fills all 24 bytes without a terminator is
// still read correctly.
QString Field(const char (&Text)[24]) { return QString::fromUtf8(Text, int(strnlen(Text, sizeof Text))); }
}  // namespace

// Creates Count checkable buttons with ids from 0 and no text; the owner fills in text and size
// afterwards. Orientation 1 stacks them, and any other value sets them side by side.
cOptionButtonGroup::cOptionButtonGroup(QWidget* pParent, int Count, int Orientation) : QFrame(pParent) {
    setStyleSheet(GroupSheet);
    m_pGroup = new QButtonGroup(this);
    m_pGroup->setExclusive(true);
    m_pTitle = new QLabel("Default", this);
    QBoxLayout* pButtons = Orientation == 1 ? static_cast<QBoxLayout*>(new QVBoxLayout())
                                            : static_cast<QBoxLayout*>(new QHBoxLayout());
    for (int Id = 0; Id < Count; ++Id) {
        QPushButton* pButton = new QPushButton(QString(), this);
        pButton->setCheckable(true);
        m_pGroup->addButton(pButton, Id);
        pButtons->addWidget(pButton);
    }
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->setContentsMargins(2, 2, 2, 2);
    pBox->setSpacing(2);
    pBox->addWidget(m_pTitle);
    pBox->addLayout(pButtons);
    if (!connect(m_pGroup, &QButtonGroup::idClicked, this, &cOptionButtonGroup::buttonClicked))
        printf("BRX_ERROR : Could not make sig/slot connect in Area Loudness Buttons.\n");
}

// Gives nullptr for an id outside the group, which the setters below turn into doing nothing.
QPushButton* cOptionButtonGroup::Button(int Id) const {
    return static_cast<QPushButton*>(m_pGroup->button(Id));
}

// Gives -1 while no button is checked, as before the first selection.
int cOptionButtonGroup::CheckedId() const { return m_pGroup->checkedId(); }

void cOptionButtonGroup::setButtonText(const char* pText, unsigned char Id) {
    if (QPushButton* p = Button(Id)) p->setText(pText);
}

void cOptionButtonGroup::setButtonWidthHeight(const QSize& Size, unsigned char Id) {
    if (QPushButton* p = Button(Id)) p->setFixedSize(Size);
}

// The group is exclusive, so checking one button releases the one checked before. buttonClicked is
// not raised, because it follows clicks only.
void cOptionButtonGroup::setButtonSelection(unsigned char Id) {
    if (QPushButton* p = Button(Id)) p->setChecked(true);
}

void cOptionButtonGroup::SetTitleText(const char* pText) { m_pTitle->setText(pText); }
void cOptionButtonGroup::SetTitleAlignment(Qt::Alignment Alignment) { m_pTitle->setAlignment(Alignment); }
void cOptionButtonGroup::SetLayoutGeometry(const QRect& Rect) { setGeometry(Rect); }

cLoudnessSettings::cLoudnessSettings(QWidget* pParent) : cPageBase(pParent) {
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->setContentsMargins(4, 4, 4, 4);
    QHBoxLayout* pTop = new QHBoxLayout();
    cLabelMenu* pTitle = new cLabelMenu(this);
    pTitle->setText("Loudness Settings");
    pTop->addWidget(pTitle);
    cButtonMain* pBack = new cButtonMain(this);
    pBack->setText("Back");
    pTop->addWidget(pBack);
    pBox->addLayout(pTop);
    QGridLayout* pGrid = new QGridLayout();
    pGrid->setSpacing(2);
    pBox->addLayout(pGrid);
    pBox->addStretch(1);

    m_pAlarm = new cOptionButtonGroup(this, 4, 1);
    m_pAlarm->SetTitleText("Alarm");
    m_pAlarm->SetTitleAlignment(Qt::AlignCenter);
    for (int i = 0; i < 4; ++i) {
        m_pAlarm->setButtonText(AlarmWords[i], uint8_t(i));
        m_pAlarm->setButtonWidthHeight(QSize(80, 30), uint8_t(i));
    }
    m_pMode = new cOptionButtonGroup(this, 2, 0);
    m_pMode->SetTitleText("Monitoring Mode");
    m_pMode->SetTitleAlignment(Qt::AlignCenter);
    for (int i = 0; i < 2; ++i) {
        m_pMode->setButtonText(ModeWords[i], uint8_t(i));
        m_pMode->setButtonWidthHeight(QSize(90, 25), uint8_t(i));
    }
    // The mode group covers grid rows 1 to 3 on the left, the heading row 4 and the four values
    // rows 5 to 8. The alarm group spans rows 1 to 8 on the right, so another value row would need
    // a larger span there.
    pGrid->addWidget(m_pMode, 1, 0, 3, 2);
    pGrid->addWidget(m_pAlarm, 1, 2, 8, 2);
    QLabel* pHeading = new QLabel("Web GUI Loudness Settings:", this);
    pHeading->setAlignment(Qt::AlignCenter);
    pHeading->setStyleSheet(cButtonStyle::Get("Gray"));
    QFont Font = pHeading->font();
    Font.setPointSize(13);
    pHeading->setFont(Font);
    pGrid->addWidget(pHeading, 4, 0, 1, 2);
    const char* const Names[4] = {"Standard", "Reference", "LRA Window", "Window"};
    // setFont took a copy, so the heading keeps its 13 points while the rows below use 11.
    Font.setPointSize(11);
    for (int i = 0; i < 4; ++i) {
        QLabel* pName = new QLabel(Names[i], this);
        pName->setStyleSheet(cButtonStyle::Get("Maroon"));
        pName->setFont(Font);
        // These rows are display only; they read "Unknown" until sltLoudnessConfig fills them.
        m_pValues[i] = new QLabel("Unknown", this);
        m_pValues[i]->setStyleSheet(cButtonStyle::Get("Gray"));
        m_pValues[i]->setFont(Font);
        pGrid->addWidget(pName, 5 + i, 0);
        pGrid->addWidget(m_pValues[i], 5 + i, 1);
    }
    bool Ok = bool(connect(pBack, &QPushButton::clicked, this, &cLoudnessSettings::sltCancelExit));
    Ok &= bool(
        connect(m_pAlarm, &cOptionButtonGroup::buttonClicked, this, &cLoudnessSettings::sltAlarmBtnClicked));
    Ok &= bool(connect(m_pMode, &cOptionButtonGroup::buttonClicked, this,
                       &cLoudnessSettings::sltRecordingBtnClicked));
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in Loudness Settings Page.\n");
}

void cLoudnessSettings::InitLoudnessPublisher(cZmqQtPublisher* pPubLoudness_in) {
    UNIT_ASSERT(nullptr != pPubLoudness_in);
    m_pPub = new cJsonPublishLoudness(pPubLoudness_in, this);
}

void cLoudnessSettings::sltCancelExit() { emit sigExitToPage(PI_LOUDNESS_MENU); }

void cLoudnessSettings::sltAlarmBtnClicked(int Id) {
    // The id indexes AlarmWords, so anything outside 0 to 3 must be turned away before the lookup.
    if (Id < 0 || Id > 3) return;
    SetField(m_Config.Alarm, AlarmWords[Id]);
    SendChange();
}

void cLoudnessSettings::sltRecordingBtnClicked(int Id) {
    if (Id < 0 || Id > 1) return;
    SetField(m_Config.Mode, ModeWords[Id]);
    SendChange();
}

void cLoudnessSettings::SendChange() {
    // The press has checked its button already: what the page shows is sent,
    // before the server's first settings an otherwise empty record.
    if (m_pPub != nullptr) m_pPub->PublishConfiguration(m_Config);
    // Receivers get the address of the page's own record, not a copy; one that keeps the pointer
    // will see later changes. The signal goes out even when there is no publisher.
    emit sigFpLoudConfig(&m_Config);
}

void cLoudnessSettings::sltLoudnessConfig(LoudnessConfig_t* pConfig) {
    if (pConfig == nullptr) return;
    // The record is copied, so the caller's pointer is not needed after this call. Later clicks
    // change this copy and send all its other fields back unchanged.
    m_Config = *pConfig;
    const QString Standard = Field(m_Config.LoudnessStandard);
    m_pValues[0]->setText(Standard);
    // Stays empty for a standard not listed here, so no unit is shown that might not fit.
    QString Reference;
    if (Standard == "ITU BS1770-3")
        Reference = QString::number(m_Config.ReferenceLevel) + " LKFS";
    else if (Standard == "EBU R128 (+9)" || Standard == "EBU R128 (+18)")
        Reference = QString::number(m_Config.ReferenceLevel) + " LUFS";
    m_pValues[1]->setText(Reference);
    // Minutes are whole and rounded down: 45 gives "45 Secs" and 150 gives "2 Mins". From 3600 on
    // only exactly one, two or three hours have a text; other values leave the row blank.
    const unsigned Lra = unsigned(m_Config.LraWindow);
    QString LraText;
    if (Lra == 1)
        LraText = "1 Sec";
    else if (Lra < 60)
        LraText = QString("%1 Secs").arg(Lra);
    else if (Lra == 60)
        LraText = "1 Min";
    else if (Lra < 3600)
        LraText = QString("%1 Mins").arg(Lra / 60);
    else if (Lra == 3600)
        LraText = "1 Hour";
    else if (Lra == 7200)
        LraText = "2 Hours";
    else if (Lra == 10800)
        LraText = "3 Hours";
    m_pValues[2]->setText(LraText);
    // Unlike the LRA row, this one counts in minutes up to two hours, so 3600 reads "60 Mins".
    // Anything above 7200 leaves the text empty.
    const unsigned Time = uint16_t(m_Config.LoudnessWindowTime);
    QString TimeText;
    if (Time == 1)
        TimeText = "1 Sec";
    else if (Time < 60)
        TimeText = QString("%1 Secs").arg(Time);
    else if (Time == 60)
        TimeText = "1 Min";
    else if (Time < 7200)
        TimeText = QString("%1 Mins").arg(Time / 60);
    else if (Time == 7200)
        TimeText = "2 Hrs";
    const QString Window = Field(m_Config.LoudnessWindow);
    // Only a custom window has its time added: 300 seconds show as "Custom/5 Mins", while other
    // windows show their name alone.
    m_pValues[3]->setText(Window == "Custom" ? "Custom/" + TimeText : Window);
    const int Mode = WordIndex(m_Config.Mode, ModeWords, 2);
    // A word that matches no button leaves the current selection as it is; the alarm group below
    // does the same.
    if (Mode >= 0) m_pMode->setButtonSelection(uint8_t(Mode));
    const int Alarm = WordIndex(m_Config.Alarm, AlarmWords, 4);
    if (Alarm >= 0) m_pAlarm->setButtonSelection(uint8_t(Alarm));
}
