/*
 * Builds the loudness menu page and the loudness meter page and moves data between the controls,
 * the picture and the publisher. A data record enters at sltSetLoudnessData, which feeds the bar
 * through sigUpdateMeter and the figures through SetValues. A configuration record sets the
 * reference, colours, scale and the reading that is shown, so it decides how later data records
 * appear. Button clicks climb from LoudControls through AreaLoudnessButtons to cLoudnessMeter,
 * which publishes a command word; commands from the web change the buttons without publishing.
 * Levels change unit on the way: tenths in the record, whole units for the bar signal, hundredths
 * for colours and picture.
 */
#include "LoudnessPages.h"

#include <QButtonGroup>
#include <QFile>
#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "ButtonMain.h"
#include "FpFiles.h"
#include "FpVariant.h"
#include "LabelMenu.h"
#include "MenuPages.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

namespace {
const QColor Blue(51, 102, 255);
const QColor Green(72, 130, 14);
const QColor Orange(255, 101, 0);

// dB x 100 kept inside what the tables hold; far readings and large
// tolerances would wrap a 16-bit value.
int16_t ClampX100(long Value) {
    // A value beyond a limit comes back as that limit, so a caller cannot tell it from one lying
    // exactly on it. The parameter is a long so that callers can multiply by 100 before anything
    // is narrowed.
    if (Value > kMeterLutFill) return kMeterLutFill;
    if (Value < kMeterNoLevel) return kMeterNoLevel;
    return int16_t(Value);
}

// With a fixed pitch every digit takes the same width, so a centred figure does not shift sideways
// when it goes from -21.1 to -20.8.
QFont MonoFont(int Points) {
    QFont Font("DejaVuSansMono");
    Font.setPointSize(Points);
    Font.setFixedPitch(true);
    Font.setStyleStrategy(QFont::PreferAntialias);
    return Font;
}

// Rounds to one decimal and keeps the sign, so a small negative value such as -0.04 reads "-0.0".
QString OneDecimal(double Value) { return QString::asprintf("%.1f", Value); }
}  // namespace

Area::Area(int X, int Y, int W, int H, const QColor& Color, bool Fill, QWidget* pParent) : QWidget(pParent) {
    setGeometry(X, Y, W, H);
    setFixedSize(W, H);
    // A filled area paints its own background from the palette. Without Fill, Color has no effect
    // and Qt is told that the paint event covers the whole widget, so it does not erase the
    // background first; such a subclass has to paint itself, as AreaLoudnessMeter does.
    if (Fill) {
        QPalette Pal = palette();
        Pal.setColor(QPalette::All, backgroundRole(), Color);
        setPalette(Pal);
        setAutoFillBackground(true);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

LoudLabel::LoudLabel(const QString& Text, QWidget* pParent) : QLabel(Text, pParent) {
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    if (FpVariant::IsLarge())
        setMinimumSize(68, 44);
    else
        setMinimumSize(50, 33);
    setAutoFillBackground(true);
    setStyleSheet("QLabel {background-color:  blue;color :            white;}");
    setFont(MonoFont(14));
}

LoudButton::LoudButton(const QString& Text, QWidget* pParent) : QPushButton(Text, pParent) {
    if (FpVariant::IsLarge())
        setFixedSize(68, 44);
    else
        setFixedSize(50, 33);
    setFont(MonoFont(16));
    setStyleSheet(
        "QPushButton{border-style: outset;border-width: 4px;border-radius: 4px;border-color: rgb(0, 0, "
        "200);color: white;background-color: rgb(0, 0, 255);}QPushButton:pressed{background-color: rgb(0, 0, "
        "128);border-style: inset;}QPushButton:focus{border-style: outset;border-width: 4px;border-radius: "
        "4px;border-color: rgb(0, 0, 200);outline: none;}");
}

// The number stands above the unit with no gap, so the two labels look like one block. The sheet
// set on this widget reaches both labels and gives them orange until SetBackgroundColor is first
// called.
LoudReading::LoudReading(QWidget* pParent) : QWidget(pParent) {
    const int W = FpVariant::IsLarge() ? 130 : 110;
    QVBoxLayout* pBox = new QVBoxLayout(this);
    pBox->setContentsMargins(0, 0, 0, 0);
    pBox->setSpacing(0);
    m_pNumber = new QLabel("-9.5", this);
    m_pNumber->setFixedSize(W, 45);
    m_pNumber->setFont(MonoFont(36));
    m_pUnit = new QLabel("LKFS", this);
    m_pUnit->setFixedSize(W, 25);
    m_pUnit->setFont(MonoFont(FpVariant::IsLarge() ? 30 : 20));
    for (QLabel* pLabel : {m_pNumber, m_pUnit}) {
        pLabel->setAlignment(Qt::AlignCenter);
        pLabel->setTextFormat(Qt::PlainText);
        pLabel->setAutoFillBackground(true);
        pBox->addWidget(pLabel);
    }
    setStyleSheet("QLabel {background-color:  rgb(255, 101, 0);color :            white;}");
}

void LoudReading::SetBackgroundColor(const QColor& Color) {
    // Each label gets a sheet of its own, which overrides the one inherited from this widget.
    // Color.name() yields the #rrggbb form, so the green 72, 130, 14 becomes #48820e.
    const QString Sheet = QString("QLabel { background-color : %1; color : white; }").arg(Color.name());
    m_pNumber->setStyleSheet(Sheet);
    m_pUnit->setStyleSheet(Sheet);
}

// The position in the Buttons table is the button id, the group id and the number that
// buttonClicked carries: 0 Play, 1 Pause, 2 Stop, 3 Reset. The switches in cLoudnessMeter rely on
// this order. Reset is not checkable, so a click on it leaves the checked state of the other three
// as it was.
LoudControls::LoudControls(QWidget* pParent) : QWidget(pParent) {
    QGridLayout* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(2, 2, 2, 2);
    pGrid->setSpacing(2);
    m_pGroup = new QButtonGroup(this);
    m_pGroup->setExclusive(true);
    const struct {
        const char* pName;
        const char* pBackground;
        bool Checkable;
    } Buttons[4] = {
        {"Play", "rgb(0, 40, 0)", true},
        {"Pause", "rgb(40, 40, 0)", true},
        {"Stop", "rgb(40, 40, 0)", true},
        {"Reset", "rgb(40, 0, 0)", false},
    };
    for (int Id = 0; Id < 4; ++Id) {
        QPushButton* pButton = new QPushButton(this);
        const QByteArray On = QByteArray("/root/qor_mb_qtmenu/Images/") + Buttons[Id].pName + ".png";
        const QByteArray Off = QByteArray("/root/qor_mb_qtmenu/Images/") + Buttons[Id].pName + "Off.png";
        QIcon Icon;
        // QIcon::Off is the unchecked state and QIcon::On the checked one. A checked button
        // therefore shows the picture whose name ends in Off.
        Icon.addFile(FpFiles::Path(On.constData()), QSize(), QIcon::Normal, QIcon::Off);
        Icon.addFile(FpFiles::Path(Off.constData()), QSize(), QIcon::Normal, QIcon::On);
        pButton->setIcon(Icon);
        pButton->setIconSize(QSize(60, 60));
        // Without the pictures the button still says what it does.
        if (!QFile::exists(FpFiles::Path(On.constData()))) pButton->setText(Buttons[Id].pName);
        pButton->setStyleSheet(QString::asprintf(
            "QPushButton {background-color:  %s;color: white;}QPushButton:checked{border: 2px solid white;}"
            "QPushButton:focus{border: none;outline: none;}",
            Buttons[Id].pBackground));
        pButton->setMinimumSize(40, 58);
        pButton->setCheckable(Buttons[Id].Checkable);
        m_pGroup->addButton(pButton, Id);
        // Ids fill a grid of two columns: Play and Pause in the upper row, Stop and Reset in the
        // lower.
        pGrid->addWidget(pButton, Id / 2, Id % 2);
    }
    // idClicked follows clicks only. Changing a button with setChecked does not raise it, so
    // SetBtnChecked cannot set off a command.
    connect(m_pGroup, &QButtonGroup::idClicked, this, &LoudControls::buttonClicked);
}

// The cast holds because only QPushButtons are put into the group. An id that is not in the group
// gives nullptr, which both setters below check.
QPushButton* LoudControls::Button(int Id) const { return static_cast<QPushButton*>(m_pGroup->button(Id)); }

// While the group is released, checking one button does not uncheck the others, and making the
// group exclusive again does not do it either. A caller that moves the mark must set every button
// itself, as sltSetLoudnessCmdFromWeb does.
void LoudControls::SetBtnChecked(bool Checked, int Id) {
    QPushButton* pButton = Button(Id);
    if (pButton == nullptr) return;
    // An exclusive group keeps one checked: release it to uncheck.
    m_pGroup->setExclusive(false);
    pButton->setChecked(Checked);
    m_pGroup->setExclusive(true);
}

void LoudControls::SetBtnDisabled(bool Disabled, int Id) {
    if (QPushButton* pButton = Button(Id)) pButton->setDisabled(Disabled);
}

// The large reading takes the two top grid rows, and rows 3 to 6 pair a name with its value. The
// order of m_pValues is the order in which SetValues fills them: LRA, PROG, MAX, TP.
AreaLoudnessLabels::AreaLoudnessLabels(QWidget* pParent)
    : Area(0, 0, FpVariant::IsLarge() ? 140 : 110, FpVariant::IsLarge() ? 272 : 240, Qt::gray, true,
           pParent) {
    QGridLayout* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(2, 2, 2, 2);
    pGrid->setSpacing(2);
    m_pReading = new LoudReading(this);
    pGrid->addWidget(m_pReading, 0, 0, 2, 2);
    const char* const Names[3] = {"LRA", "PROG", "MAX"};
    const char* const Initial[4] = {"0.00", "-99.0", "-99.0", "-99.0"};
    for (int i = 0; i < 3; ++i) pGrid->addWidget(new LoudLabel(Names[i], this), 3 + i, 0);
    pGrid->addWidget(new LoudButton("TP", this), 6, 0);
    for (int i = 0; i < 4; ++i) {
        m_pValues[i] = new LoudLabel(Initial[i], this);
        pGrid->addWidget(m_pValues[i], 3 + i, 1);
    }
    // These colours serve until the first configuration record, which removes them before it adds
    // its own.
    ColorBoundaryAdd(-2100, Blue);
    ColorBoundaryAdd(-1900, Qt::darkGray);
    ColorBoundaryAdd(-1600, Orange);
}

// The table takes MaxColors entries, and one more trips the assertion, so call ColorBoundaryRemove
// before adding a new set. Add levels in rising order from the second entry on, since SetValues
// takes the last entry that the reading exceeds.
void AreaLoudnessLabels::ColorBoundaryAdd(int Level, const QColor& Color) {
    UNIT_ASSERT(m_NumColor < MaxColors);
    m_Levels[m_NumColor] = ClampX100(Level);
    m_Colors[m_NumColor] = Color;
    ++m_NumColor;
}

void AreaLoudnessLabels::SetValues(const QString& Lra, const QString& Prog, const QString& Max,
                                   const QString& Tp, const QString& Number, int NumberX100) {
    m_pValues[0]->UpdateText(Lra);
    m_pValues[1]->UpdateText(Prog);
    m_pValues[2]->UpdateText(Max);
    m_pValues[3]->UpdateText(Tp);
    m_pReading->SetNumberText(Number);
    // Without boundaries the texts are still updated, but the background keeps its last colour.
    if (m_NumColor == 0) return;
    // The first colour is the base and its level is not compared. With the constructor's
    // boundaries a reading of -1750 passes -1900 but not -1600 and shows dark grey, while -2500
    // stays blue although it lies below -2100.
    QColor Color = m_Colors[0];
    for (int i = 1; i < m_NumColor; ++i) {
        // The comparison is strict, so a reading exactly on a boundary keeps the colour below it:
        // -1900 is still blue.
        if (m_Levels[i] < NumberX100) Color = m_Colors[i];
    }
    m_Shown = Color;
    m_pReading->SetBackgroundColor(Color);
}

// The picture is drawn into m_Canvas, an image that lives between paint events, and the window
// label sits directly below it. SetupPicture has to come before Render, which draws through
// m_Picture at the end of this constructor.
AreaLoudnessMeter::AreaLoudnessMeter(QWidget* pParent)
    : Area(FpVariant::IsLarge() ? 140 : 110, FpVariant::IsLarge() ? 5 : 0, FpVariant::IsLarge() ? 130 : 92,
           FpVariant::IsLarge() ? 272 : 240, Qt::black, false, pParent) {
    const PictureInitMetrics_s M = MeterPictureLoudness::Mim();
    m_Picture.SetupPicture(M);
    m_Canvas = QImage(M.Width, M.Height, QImage::Format_RGB32);
    m_Canvas.fill(Qt::black);
    m_pWindow = new QLabel(this);
    m_pWindow->setGeometry(0, M.Height, M.Width, 20);
    m_pWindow->setAlignment(Qt::AlignCenter);
    m_pWindow->setStyleSheet("QLabel { color: white; background-color: black; }");
    m_pWindow->setFont(MonoFont(12));
    m_pWindow->setText("LU-M");
    Render();
}

// Draws the full picture only when m_bFullRedraw asks for it; otherwise just the meter movement is
// painted over what the canvas already holds. Whatever changes scale, reference or colours must
// set the flag, or the old drawing stays on the canvas.
void AreaLoudnessMeter::Render() {
    QPainter Painter(&m_Canvas);
    if (m_bFullRedraw) {
        m_Picture.DrawPicture(&Painter);
        m_bFullRedraw = false;
    }
    m_Picture.UpdateMeterMovements(&Painter);
}

void AreaLoudnessMeter::paintEvent(QPaintEvent*) {
    // Rendering first picks up a full redraw that was only flagged, as SetAlarmTolerance does. The
    // painter in Render ends when it returns, before the canvas is copied to the widget.
    Render();
    QPainter Painter(this);
    Painter.drawImage(0, 0, m_Canvas);
}

void AreaLoudnessMeter::showEvent(QShowEvent* pEvent) {
    // Each time the area is shown, the next paint redraws the whole canvas.
    m_bFullRedraw = true;
    Area::showEvent(pEvent);
}

// The argument goes both ways: it arrives as a level in whole units and leaves as the clamped
// distance from the reference in hundredths. With the reference at -24, a value of -23 becomes
// (-23 + 24) * 100 = 100. Passing the same variable again without refilling it would convert it
// twice.
void AreaLoudnessMeter::UpdateMeter(int16_t* pValue) {
    if (pValue == nullptr) return;
    // Relative to the reference, in hundredths, computed wide and clamped.
    const int16_t Bar = ClampX100((long(*pValue) - long(m_Reference)) * 100L);
    *pValue = Bar;
    // The bar is the only moving level here; the peak handed to the picture is the no-level
    // constant on every update.
    const int16_t Peak = kMeterNoLevel;
    m_Picture.UpdateMeterLevels(&Peak, &Bar, 1);
    Render();
    update();
}

// Levels are whole units relative to the reference and are stored times 100, so -36 becomes -3600.
// Count must equal the length of both arrays, as nothing else bounds the loop. The Reference
// parameter goes to the picture's scale and is not m_Reference, the configured level.
void AreaLoudnessMeter::SetScale(int Span, int Reference, const int* pLevels, const char* const* pTexts,
                                 int Count) {
    m_Picture.setScale(Span);
    m_Picture.setReferece(Reference);
    // A new scale replaces the old entries; added after them it would
    // overrun the tables after a few configurations.
    m_Picture.LegendLinesRemove();
    m_Picture.ReferenceLinesRemove();
    for (int i = 0; i < Count; ++i) m_Picture.LegendLineAdd(int16_t(pLevels[i] * 100), pTexts[i]);
    // The line at 0 carries the configured reference as its text, for example "-24".
    // SetReferenceLevel replaces this line as well, so the two may be called in either order.
    m_Picture.ReferenceLineAdd(0, QByteArray::number(m_Reference).constData());
    m_Picture.ResetPixLut();
    m_Picture.SetupLegendVPositions();
    m_Picture.SetupReferenceVPositions();
    m_Picture.ResetColourBoundaries();
    m_bFullRedraw = true;
    Render();
    update();
}

// Marks run from 36 below to 18 above the reference in steps of 6. They are relative: with a
// reference of -23, the "+18" mark stands for a level of -5.
void AreaLoudnessMeter::SetEBU18() {
    const int Levels[] = {-36, -30, -24, -18, -12, -6, 0, 6, 12, 18};
    const char* const Texts[] = {"-36", "-30", "-24", "-18", "-12", " -6", "Ref", " +6", "+12", "+18"};
    SetScale(55, 36, Levels, Texts, 10);
}

// A finer scale in steps of 3, from 18 below to 9 above the reference.
void AreaLoudnessMeter::SetEBU9() {
    const int Levels[] = {-18, -15, -12, -9, -6, -3, 0, 3, 6, 9};
    const char* const Texts[] = {"-18", "-15", "-12", " -9", " -6", " -3", "Ref", " +3", " +6", " +9"};
    SetScale(33, 23, Levels, Texts, 10);
}

// Steps of 3 as in SetEBU9, but starting at 21 below the reference, which makes eleven entries
// instead of ten.
void AreaLoudnessMeter::SetITUBS1770() {
    const int Levels[] = {-21, -18, -15, -12, -9, -6, -3, 0, 3, 6, 9};
    const char* const Texts[] = {"-21", "-18", "-15", "-12", " -9", " -6", " -3", "Ref", " +3", " +6", " +9"};
    SetScale(30, 21, Levels, Texts, 11);
}

void AreaLoudnessMeter::SetAlarmTolerance(int Tolerance) {
    m_Tolerance = Tolerance;
    // The sign of the tolerance is dropped, so 2 and -2 both put the green boundary at -200 and
    // the orange one at 200. These levels are relative to the reference, as the bar is, and need
    // no change when the reference moves.
    const int16_t T = ClampX100(long(Tolerance < 0 ? -long(Tolerance) : long(Tolerance)) * 100L);
    m_Picture.ColorBoundaryRemove();
    m_Picture.ColorBoundaryAdd(kMeterNoLevel, Blue);
    m_Picture.ColorBoundaryAdd(int16_t(-T), Green);
    m_Picture.ColorBoundaryAdd(T, Orange);
    m_Picture.ResetColourBoundaries();
    // The canvas is not redrawn here; the flag makes the next Render do it, either from the paint
    // event or from a later setter.
    m_bFullRedraw = true;
    update();
}

// Only the text of the zero line changes, because legend and bar are relative to the reference. No
// new bar level is passed on here, so the bar takes the new reference into account at the next
// UpdateMeter.
void AreaLoudnessMeter::SetReferenceLevel(int Reference) {
    m_Reference = Reference;
    m_Picture.ReferenceLinesRemove();
    m_Picture.ReferenceLineAdd(0, QByteArray::number(Reference).constData());
    m_Picture.SetupReferenceVPositions();
    m_bFullRedraw = true;
    Render();
    update();
}

AreaLoudnessButtons::AreaLoudnessButtons(QWidget* pParent)
    : Area(FpVariant::IsLarge() ? 270 : 202, 60, FpVariant::IsLarge() ? 170 : 118,
           FpVariant::IsLarge() ? 202 : 180, Qt::gray, true, pParent) {
    QGridLayout* pGrid = new QGridLayout(this);
    pGrid->setContentsMargins(2, 2, 2, 2);
    pGrid->setSpacing(2);
    m_pControls = new LoudControls(this);
    pGrid->addWidget(m_pControls, 0, 0, 2, 2);
    // Signal joined to signal: the id passes through unchanged, and the page need not know
    // LoudControls to receive clicks.
    connect(m_pControls, &LoudControls::buttonClicked, this, &AreaLoudnessButtons::LoudButtonClicked);
}

cLoudnessMenu::cLoudnessMenu(QWidget* pParent) : cPageBase(pParent) {
    QVBoxLayout* pBox = new QVBoxLayout(this);
    QHBoxLayout* pTop = new QHBoxLayout();
    cLabelMenu* pTitle = new cLabelMenu(this);
    pTitle->setText("Loudness");
    pTop->addWidget(pTitle);
    cButtonMain* pMain = new cButtonMain(this);
    pTop->addWidget(pMain);
    pBox->addLayout(pTop);
    pBox->addStretch(1);
    cButtonMain* pMeters = new cButtonMain(this);
    pMeters->setText("Loudness Meter");
    pMeters->setMinimumHeight(40);
    cButtonMain* pSettings = new cButtonMain(this);
    pSettings->setText("Loudness Settings");
    pSettings->setMinimumHeight(40);
    pBox->addWidget(pMeters);
    pBox->addWidget(pSettings);
    pBox->addStretch(1);
    // The &= on bool does not short-circuit, so every connect is made even if an earlier one
    // failed. One message covers them all.
    bool Ok = bool(connect(pMain, &QPushButton::clicked, this, &cPageBase::sigExitToMainMenu));
    Ok &= bool(connect(pMeters, &QPushButton::clicked, this, &cLoudnessMenu::sltExitToLoudnessMeters));
    Ok &= bool(connect(pSettings, &QPushButton::clicked, this, &cLoudnessMenu::sltExitToLoudnessSettings));
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in Loudness Menu Page.\n");
}

void cLoudnessMenu::sltExitToLoudnessMeters() { emit sigExitToPage(PI_LOUDNESS_METER); }
void cLoudnessMenu::sltExitToLoudnessSettings() { emit sigExitToPage(PI_LOUDNESS_SETTINGS); }

cLoudnessMeter::cLoudnessMeter(QWidget* pParent) : cPageBase(pParent) {
    const bool Large = FpVariant::IsLarge();
    setGeometry(0, 0, FpVariant::Get().iScreenWidth, FpVariant::Get().iScreenHeight);
    // The three areas place themselves by fixed coordinates, without a layout, and their edges
    // meet: 0 to 110, 110 to 202 and 202 to 320 on the small variant, 0 to 140, 140 to 270 and 270
    // to 440 on the large one. Changing one width means moving its neighbours.
    m_pLabels = new AreaLoudnessLabels(this);
    m_pMeter = new AreaLoudnessMeter(this);
    m_pButtons = new AreaLoudnessButtons(this);
    cButtonMain* pBack = new cButtonMain(this);
    pBack->setText("Back");
    pBack->setGeometry(Large ? 375 : 215, 10, 100, 40);
    bool Ok = bool(connect(this, &cLoudnessMeter::sigUpdateMeter, m_pMeter, &AreaLoudnessMeter::UpdateMeter));
    Ok &= bool(connect(m_pButtons, &AreaLoudnessButtons::LoudButtonClicked, this,
                       &cLoudnessMeter::sltLoudnessBtnClicked));
    Ok &= bool(connect(pBack, &QPushButton::clicked, this, &cLoudnessMeter::sltCancelExit));
    if (!Ok) printf("BRX_ERROR : Could not make sig/slot connect in Loudness Meter Page.\n");
}

// Until this is called m_pPub is null, and button clicks change the page without publishing
// anything.
void cLoudnessMeter::InitLoudnessPublisher(cZmqQtPublisher* pPub) {
    UNIT_ASSERT(pPub != nullptr);
    m_pPub = new cJsonPublishLoudness(pPub, this);
}

void cLoudnessMeter::sltSetLoudnessData(LoudnessRawData_t* pData) {
    if (pData == nullptr) return;
    // The window mode picks one reading for both the bar and the large number. It is in tenths:
    // -235 shows as "-23.5" and is compared with the colour boundaries as -2350.
    const int16_t Reading =
        m_WindowMode == 1 ? pData->ShortTerm : (m_WindowMode == 2 ? pData->Integrated : pData->Momentary);
    // Integer division drops the tenths towards zero, so -235 gives a bar value of -23.
    m_BarValue = int16_t(Reading / 10);
    // The meter lives in the same thread, so its slot runs before emit returns, and it overwrites
    // m_BarValue with the converted level. That does no harm because the line above refills it for
    // each record. The text below uses Reading, not m_BarValue.
    emit sigUpdateMeter(&m_BarValue);
    // The peak is divided by 100 and the other figures by 10, since PeakMax comes in hundredths
    // and the rest in tenths.
    m_pLabels->SetValues(OneDecimal(pData->Range / 10.0), OneDecimal(pData->Programme / 10.0),
                         OneDecimal(pData->MomentaryMax / 10.0), OneDecimal(pData->PeakMax / 100.0),
                         OneDecimal(Reading / 10.0), int(Reading) * 10);
}

void cLoudnessMeter::sltSetLoudnessConfig(LoudnessConfig_t* pConfig) {
    if (pConfig == nullptr) return;
    // Compares the whole word, including its end, and never reads past the 24 bytes, even if the
    // field has no terminator.
    auto Is = [](const char(&Field)[24], const char* pText) {
        return strncmp(Field, pText, sizeof Field) == 0;
    };
    const int T = pConfig->AlarmTolerance;
    const int R = pConfig->ReferenceLevel;
    m_pMeter->SetAlarmTolerance(T);
    m_pMeter->SetReferenceLevel(R);
    // Widened before multiplying; ClampX100 then narrows each sum to what the level table holds.
    const long R100 = long(R) * 100L, T100 = long(T) * 100L;
    m_pLabels->ColorBoundaryRemove();
    // With reference -24 and tolerance 1, "Over" turns orange above -2300 and is green otherwise.
    // "Under" is green above -2500 and blue otherwise, and "Both" joins the two. The first entry
    // is only the base colour, so its level has no effect on the choice.
    if (Is(pConfig->Alarm, "Over")) {
        m_pLabels->ColorBoundaryAdd(ClampX100(R100), Green);
        m_pLabels->ColorBoundaryAdd(ClampX100(R100 + T100), Orange);
    } else if (Is(pConfig->Alarm, "Under")) {
        m_pLabels->ColorBoundaryAdd(ClampX100(R100), Blue);
        m_pLabels->ColorBoundaryAdd(ClampX100(R100 - T100), Green);
    } else if (Is(pConfig->Alarm, "Both")) {
        m_pLabels->ColorBoundaryAdd(ClampX100(R100), Blue);
        m_pLabels->ColorBoundaryAdd(ClampX100(R100 - T100), Green);
        m_pLabels->ColorBoundaryAdd(ClampX100(R100 + T100), Orange);
    } else {
        // Any other word, "Off" among them, leaves one grey entry, so the number has the same
        // colour at every level.
        m_pLabels->ColorBoundaryAdd(ClampX100(R100 - T100), QColor(170, 169, 169));
    }
    // A standard that matches none of the three leaves both the unit text and the scale as they
    // were.
    if (Is(pConfig->LoudnessStandard, "ITU BS1770-3")) {
        m_pLabels->SetLoudMeasureText("LKFS");
        m_pMeter->SetITUBS1770();
    } else if (Is(pConfig->LoudnessStandard, "EBU R128 (+9)")) {
        m_pLabels->SetLoudMeasureText("LUFS");
        m_pMeter->SetEBU9();
    } else if (Is(pConfig->LoudnessStandard, "EBU R128 (+18)")) {
        m_pLabels->SetLoudMeasureText("LUFS");
        m_pMeter->SetEBU18();
    }
    if (Is(pConfig->LoudnessWindow, "Momentary")) {
        m_pMeter->UpdateBalasticLabel("LU-M");
        m_WindowMode = 0;
    } else if (Is(pConfig->LoudnessWindow, "Short Term")) {
        m_pMeter->UpdateBalasticLabel("LU-ST");
        m_WindowMode = 1;
    } else if (Is(pConfig->LoudnessWindow, "Custom")) {
        m_pMeter->UpdateBalasticLabel("LU-C");
        m_WindowMode = 2;
    } else {
        // An unknown window falls back to the momentary reading, while the label keeps its last
        // text.
        m_WindowMode = 0;
    }
    // In continuous mode Stop cannot be pressed on the panel, and m_bManual makes the web's stop
    // command have no effect either.
    const bool Continuous = Is(pConfig->Mode, "Continuous");
    m_pButtons->Controls()->SetBtnDisabled(Continuous, 2);
    m_bManual = !Continuous;
}

void cLoudnessMeter::sltSetLoudnessCmdFromWeb(int Command) {
    LoudControls* pC = m_pButtons->Controls();
    switch (Command) {
        case 0:
        case 4:
            m_RunState = 0;
            // A stop pressed on the panel disables Pause, so starting from the web has to enable
            // it again.
            pC->SetBtnDisabled(false, 1);
            pC->SetBtnChecked(false, 1);
            pC->SetBtnChecked(true, 0);
            pC->SetBtnChecked(false, 2);
            break;
        case 1:
            m_RunState = 1;
            pC->SetBtnChecked(true, 1);
            pC->SetBtnChecked(false, 0);
            pC->SetBtnChecked(false, 2);
            break;
        case 2:
            if (!m_bManual) break;
            m_RunState = 2;
            pC->SetBtnChecked(false, 1);
            pC->SetBtnChecked(false, 0);
            pC->SetBtnChecked(true, 2);
            break;
        default:
            break;
    }
}

// Turns a button id into the command word to publish. Qt has already moved the check mark by the
// time this runs, so only the run state and the Pause button are handled here.
void cLoudnessMeter::sltLoudnessBtnClicked(int Id) {
    const char* pWord = nullptr;
    switch (Id) {
        case 0:
            // The word must be chosen before m_RunState is cleared: after a stop the command is
            // "Start", in other states "Play".
            pWord = m_RunState == 2 ? "Start" : "Play";
            m_RunState = 0;
            m_pButtons->Controls()->SetBtnDisabled(false, 1);
            break;
        case 1:
            pWord = "Pause";
            break;
        case 2:
            m_RunState = 2;
            pWord = "Stop";
            m_pButtons->Controls()->SetBtnDisabled(true, 1);
            break;
        case 3:
            pWord = "Reset";
            break;
        default:
            // An unknown id leaves before the publish call, so pWord is set whenever that line is
            // reached.
            return;
    }
    if (m_pPub != nullptr) m_pPub->PublishCommand(pWord);
}

void cLoudnessMeter::sltCancelExit() { emit sigExitToPage(PI_LOUDNESS_MENU); }
