/*
 * Declares the widgets that make up the loudness meter page, and the small menu page that leads to
 * it. cLoudnessMeter holds three Area panels: figures, bar and buttons. Records and web commands
 * come in through its public slots, and it passes them on to the panels by direct calls, except
 * for the bar level, which travels by signal. Clicks travel the other way, as signals from
 * LoudControls up to the page. The accessors hand out child widgets that belong to their Qt
 * parents, so callers must not delete them.
 */
#pragma once
// The loudness menu and the loudness meter page: a bar relative to the
// reference level, the reading as a large number coloured by the alarm, four
// smaller figures and the Play / Pause / Stop / Reset controls.

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdint>

#include "FpSharedRecords.h"
#include "LoudnessFrames.h"
#include "MeterPicture.h"
#include "PageBase.h"

class QButtonGroup;
class cZmqQtPublisher;
class cJsonPublishLoudness;

// Base of the three panels: a widget with fixed place and size that is either filled with one
// colour or painted by its subclass.
class Area : public QWidget {
    Q_OBJECT
public:
    Area(int X, int Y, int W, int H, const QColor& Color, bool Fill, QWidget* pParent);
};

class LoudLabel : public QLabel {
    Q_OBJECT
public:
    LoudLabel(const QString& Text, QWidget* pParent);
    void UpdateText(const QString& Text) { setText(Text); }
};

class LoudButton : public QPushButton {
    Q_OBJECT
public:
    LoudButton(const QString& Text, QWidget* pParent);
};

class LoudReading : public QWidget {
    Q_OBJECT
public:
    explicit LoudReading(QWidget* pParent);
    void SetBackgroundColor(const QColor& Color);
    void SetNumberText(const QString& Text) { m_pNumber->setText(Text); }
    void SetLabelText(const QString& Text) { m_pUnit->setText(Text); }
    QLabel* Number() const { return m_pNumber; }
    QLabel* Unit() const { return m_pUnit; }

private:
    QLabel* m_pNumber;
    QLabel* m_pUnit;
};

class LoudControls : public QWidget {
    Q_OBJECT
public:
    explicit LoudControls(QWidget* pParent);
    void SetBtnChecked(bool Checked, int Id);
    void SetBtnDisabled(bool Disabled, int Id);
    QPushButton* Button(int Id) const;

signals:
    void buttonClicked(int Id);

private:
    QButtonGroup* m_pGroup;
};

class AreaLoudnessLabels : public Area {
    Q_OBJECT
public:
    // Room for the largest set in use, which has three entries: the start colours and the "Both"
    // alarm.
    static constexpr int MaxColors = 4;
    explicit AreaLoudnessLabels(QWidget* pParent);
    // LRA, PROG, MAX, TP, the large number.
    void SetValues(const QString& Lra, const QString& Prog, const QString& Max, const QString& Tp,
                   const QString& Number, int NumberX100);
    void SetLoudMeasureText(const QString& Unit) { m_pReading->SetLabelText(Unit); }
    void ColorBoundaryAdd(int Level, const QColor& Color);
    // Resets the count only; old entries stay in the arrays until new ones overwrite them.
    void ColorBoundaryRemove() { m_NumColor = 0; }
    LoudReading* Reading() const { return m_pReading; }
    // The index is not checked and must be 0 to 3, in the order LRA, PROG, MAX, TP.
    QString Value(int i) const { return m_pValues[i]->text(); }
    // The colour last chosen by SetValues. It is an invalid QColor until the first call that finds
    // a boundary.
    QColor NumberColor() const { return m_Shown; }

private:
    LoudReading* m_pReading;
    LoudLabel* m_pValues[4];
    // Hundredths, with the colour for each level at the same index in m_Colors. Only the first
    // m_NumColor entries count.
    int16_t m_Levels[MaxColors] = {};
    QColor m_Colors[MaxColors];
    int m_NumColor = 0;
    QColor m_Shown;
};

class AreaLoudnessMeter : public Area {
    Q_OBJECT
public:
    explicit AreaLoudnessMeter(QWidget* pParent);
    const MeterPictureLoudness& Picture() const { return m_Picture; }
    // The picture as it stands, in the area's coordinates.
    const QImage& Canvas() const { return m_Canvas; }
    QString WindowLabel() const { return m_pWindow->text(); }
    int ReferenceLevel() const { return m_Reference; }

public slots:
    // Overwrites *pValue with the level it drew; a null pointer is ignored.
    void UpdateMeter(int16_t* pValue);
    void UpdateBalasticLabel(const QString& Text) { m_pWindow->setText(Text); }
    void SetEBU18();
    void SetEBU9();
    void SetITUBS1770();
    void SetAlarmTolerance(int Tolerance);
    void SetReferenceLevel(int Reference);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void SetScale(int Span, int Reference, const int* pLevels, const char* const* pTexts, int Count);
    void Render();

    MeterPictureLoudness m_Picture;
    QImage m_Canvas;
    QLabel* m_pWindow;
    // Whole units. UpdateMeter subtracts it from each level, and the zero line shows it as text.
    int m_Reference = -24;
    int m_Tolerance = 1;
    // Starts true so that the first Render draws the whole picture; Render clears it.
    bool m_bFullRedraw = true;
};

class AreaLoudnessButtons : public Area {
    Q_OBJECT
public:
    explicit AreaLoudnessButtons(QWidget* pParent);
    LoudControls* Controls() const { return m_pControls; }

signals:
    void LoudButtonClicked(int Id);

private:
    LoudControls* m_pControls;
};

class cLoudnessMenu : public cPageBase {
    Q_OBJECT
public:
    explicit cLoudnessMenu(QWidget* pParent = nullptr);
public slots:
    void sltExitToLoudnessMeters();
    void sltExitToLoudnessSettings();
};

class cLoudnessMeter : public cPageBase {
    Q_OBJECT
public:
    explicit cLoudnessMeter(QWidget* pParent = nullptr);
    void InitLoudnessPublisher(cZmqQtPublisher* pPub);
    AreaLoudnessLabels* Labels() const { return m_pLabels; }
    AreaLoudnessMeter* MeterArea() const { return m_pMeter; }
    AreaLoudnessButtons* Buttons() const { return m_pButtons; }
    int RunState() const { return m_RunState; }
    int WindowMode() const { return m_WindowMode; }

signals:
    // Carries a pointer to m_BarValue, which the receiving slot changes.
    void sigUpdateMeter(int16_t* pValue);

public slots:
    void sltSetLoudnessData(LoudnessRawData_t* pData);
    void sltSetLoudnessConfig(LoudnessConfig_t* pConfig);
    void sltSetLoudnessCmdFromWeb(int Command);
    void sltLoudnessBtnClicked(int Id);
    void sltCancelExit();

private:
    AreaLoudnessLabels* m_pLabels;
    AreaLoudnessMeter* m_pMeter;
    AreaLoudnessButtons* m_pButtons;
    cJsonPublishLoudness* m_pPub = nullptr;
    // 0 after play, 1 after a pause from the web, 2 after stop. It decides whether the Play button
    // sends "Start" or "Play".
    int m_RunState = 0;
    // 0 momentary, 1 short term, 2 integrated, the last chosen by the window word "Custom".
    int m_WindowMode = 0;
    // False in continuous mode, where a stop from the web is ignored.
    bool m_bManual = true;
    // Holds the level in whole units before sigUpdateMeter and the distance from the reference in
    // hundredths after it. It is a member so that the signal can pass its address.
    int16_t m_BarValue = 0;
};
