/*
 * Draws a slider with a title and end texts, and keeps its own Position in step with an inner
 * QSlider. User moves and SetValue both lead to the inner valueChanged, which updates Position and
 * the title and is then passed on as this class's own signal. The inner slider accepts no focus;
 * the frame takes it instead and tells so with sigTookFocus. Resizing lays the children out, and
 * paintEvent places the tick texts from that layout.
 */
#include "Slider.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <cstdio>

#include "SysColor.h"

namespace {
// The SetSliderTicksPos value that puts the tick texts at the lower edge; other values, the
// default 3 included, put them at the upper one.
constexpr int TicksBelow = 7;
constexpr int Margin = 5;
}  // namespace

cSlider::cSlider(QWidget* pParent) : QFrame(pParent) {
    pInner = new QFrame(this);
    pTitle = new QLabel(pInner);
    pTitle->setStyleSheet(QStringLiteral("background-color:#00f100"));
    pTitle->setAlignment(Qt::AlignCenter);
    pSlider = new QSlider(Qt::Horizontal, pInner);
    pSlider->setContentsMargins(Margin, Margin, Margin, Margin);
    pSlider->setSingleStep(2);
    pSlider->setFocusPolicy(Qt::NoFocus);
    pSlider->setTickPosition(QSlider::TicksBothSides);
    pSlider->setTickInterval(50);
    pSlider->setRange(Lowest, Highest);
    ApplyGrooveStyle();

    bool Ok = true;
    // Qt runs direct connections in the order they were made. This one comes first, so listeners
    // of the forwarded valueChanged already find the new Value() and title.
    Ok &= bool(connect(pSlider, &QSlider::valueChanged, this, &cSlider::slotUpdateSliderPos));
    Ok &= bool(connect(pSlider, &QSlider::valueChanged, this, &cSlider::valueChanged));
    Ok &= bool(connect(pSlider, &QSlider::sliderReleased, this, &cSlider::sliderReleased));
    Ok &= bool(connect(pSlider, &QSlider::sliderPressed, this, &cSlider::sltFocus));
    if (!Ok) printf("BRX_ERROR : sig/slot connect failed in Slider.\n");
    RefreshLabel();
}

void cSlider::ApplyGrooveStyle() {
    pSlider->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 8px; border-radius: 4px;"
                       " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }"
                       "QSlider::handle:horizontal { background: #808080; width: 18px; margin: -6px 0;"
                       " border-radius: 4px; border: 1px solid #808080; }"
                       "QSlider::handle:horizontal:hover, QSlider::handle:horizontal:focus"
                       " { border: 1px solid yellow; }")
            .arg(cSysColor::GetColorString(GrooveColour), cSysColor::GetColorString(GrooveColourDark)));
}

QString cSlider::LabelText() const { return pTitle->text(); }

void cSlider::RefreshLabel() {
    // Step scales the shown number alone: position 30 with step 5 and unit "ms" reads "150 ms",
    // while Value() stays 30.
    pTitle->setText(Title + QLatin1Char('\n') + QString::number(Position * Step) + QLatin1Char(' ') + Unit);
}

void cSlider::SetLabelTitle(const QString& NewTitle) {
    Title = NewTitle;
    RefreshLabel();
}

void cSlider::SetMeasurement(const QString& NewUnit) {
    Unit = NewUnit;
    RefreshLabel();
}

void cSlider::SetSliderTicks(const QString& Low, const QString& High) {
    TickLow = Low;
    TickHigh = High;
    update();
}

void cSlider::SetSliderTicksPos(int NewPosition) {
    TickTextPos = NewPosition;
    update();
}

void cSlider::SetSliderColor(const QString& Groove, const QString& GrooveDark) {
    GrooveColour = Groove;
    GrooveColourDark = GrooveDark;
    ApplyGrooveStyle();
}

// The limits are stored first because the inner setRange may clamp and signal at once. At position
// 80, SetRange(0, 50) has already brought Position to 50 through the slot when the last line tests
// it. A reversed range is ignored.
void cSlider::SetRange(int Low, int High) {
    if (Low > High) return;
    Lowest = Low;
    Highest = High;
    pSlider->setRange(Low, High);
    if (Position < Low || Position > High) SetValue(Position < Low ? Low : High);
}

void cSlider::SetStep(int NewStep) {
    Step = NewStep;
    RefreshLabel();
}

// Values outside the range are ignored, not clamped, so StepUp at the highest position does
// nothing. A real change signals before setValue returns, which means that a call from code also
// takes the focus.
void cSlider::SetValue(int NewPosition) {
    if (NewPosition < Lowest || NewPosition > Highest) return;
    pSlider->setValue(NewPosition);
    Position = NewPosition;
    RefreshLabel();
}

void cSlider::StepUp() { SetValue(Position + 1); }

void cSlider::StepDown() { SetValue(Position - 1); }

void cSlider::AdjustFontSize(int PixelSize) {
    FontSize = PixelSize;
    QFont Font = font();
    Font.setPixelSize(PixelSize);
    Font.setStyleStrategy(QFont::PreferAntialias);
    Font.setFixedPitch(true);
    setFont(Font);
    pTitle->setFont(Font);
}

// With width 300 and font size 10 the title gets 300 / 5 - 10 = 50, the slider starts at 5 + 50 +
// 20 = 75 and is 300 - 75 - 20 - 5 = 200 wide. Sizes that would fall to zero or below become 1.
void cSlider::AdjustGeomtery() {
    pInner->setGeometry(rect());
    const int TitleWidth = width() / 5 - 2 * Margin;
    pTitle->setGeometry(Margin, Margin, TitleWidth > 0 ? TitleWidth : 1, height() - 2 * Margin);
    // Room for the tick texts at both ends of the groove.
    const int TickRoom = FontSize * 2;
    const int X = Margin + TitleWidth + TickRoom;
    const int W = width() - X - TickRoom - Margin;
    pSlider->setGeometry(X, Margin, W > 0 ? W : 1, height() - 2 * Margin);
}

void cSlider::slotUpdateSliderPos(int NewPosition) {
    setFocus();
    emit sigTookFocus();
    Position = NewPosition;
    RefreshLabel();
}

void cSlider::sltFocus() {
    setFocus();
    emit sigTookFocus();
}

void cSlider::resizeEvent(QResizeEvent* pEvent) {
    QFrame::resizeEvent(pEvent);
    AdjustGeomtery();
}

void cSlider::paintEvent(QPaintEvent* pEvent) {
    QFrame::paintEvent(pEvent);
    if (TickLow.isEmpty() && TickHigh.isEmpty()) return;
    QPainter Painter(this);
    QFont Font(QStringLiteral("Sans"));
    Font.setPixelSize(FontSize);
    Painter.setFont(Font);
    Painter.setPen(Qt::white);
    const QRect Groove = pSlider->geometry();
    // For a slider from 5 to 34 and font size 10, Y is 29 at the lower edge and 15 at the upper;
    // the text boxes start one font size above that.
    const int Y = TickTextPos == TicksBelow ? Groove.bottom() - FontSize / 2 : Groove.top() + FontSize;
    const int Room = FontSize * 2;
    Painter.drawText(QRect(Groove.left() - Room, Y - FontSize, Room, FontSize + 4), Qt::AlignCenter, TickLow);
    Painter.drawText(QRect(Groove.right(), Y - FontSize, Room, FontSize + 4), Qt::AlignCenter, TickHigh);
}
