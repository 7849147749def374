#pragma once
// A titled horizontal slider: the title shows position x step and the unit;
// tick texts sit at the ends of the groove.

#include <QFrame>
#include <QString>

class QLabel;
class QSlider;

class cSlider : public QFrame {
    Q_OBJECT
public:
    explicit cSlider(QWidget* pParent = nullptr);

    void SetLabelTitle(const QString& Title);
    void SetMeasurement(const QString& Unit);
    void SetSliderTicks(const QString& Lowest, const QString& Highest);
    void SetSliderTicksPos(int Position);
    void SetSliderColor(const QString& Groove, const QString& GrooveDark);
    void SetRange(int Lowest, int Highest);
    void SetStep(int Step);
    void SetValue(int Position);
    void StepUp();
    void StepDown();
    void AdjustFontSize(int PixelSize);
    void AdjustGeomtery();

    int Value() const { return Position; }
    int Minimum() const { return Lowest; }
    int Maximum() const { return Highest; }
    QString LabelText() const;
    QSlider* Inner() const { return pSlider; }

signals:
    void valueChanged(int Position);
    void sliderReleased();
    // The slider took the focus (pressed or moved): the encoder steps it.
    void sigTookFocus();

public slots:
    void slotUpdateSliderPos(int NewPosition);
    void sltFocus();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void RefreshLabel();
    void ApplyGrooveStyle();

    QFrame* pInner;
    QLabel* pTitle;
    QSlider* pSlider;
    QString Title;
    QString Unit;
    QString TickLow;
    QString TickHigh;
    QString GrooveColour = QStringLiteral("Green");
    QString GrooveColourDark = QStringLiteral("White");
    int Step = 1;
    int FontSize = 10;
    int Lowest = 0;
    int Highest = 100;
    int TickTextPos = 3;
    int Position = 0;
};
