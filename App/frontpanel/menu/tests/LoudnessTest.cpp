// The bar-meter engine and the loudness pages: level to row, the rows a bar
// paints, the bar and the large number probed pixel by pixel against the
// reference and alarm bounds, new configurations, and the run commands.

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <cstring>

#include "LoudnessPages.h"
#include "MenuPages.h"
#include "MeterPicture.h"
#include "PageBench.h"

// Lets a PageIndex_e travel in a QVariant, which is how a signal spy stores its arguments. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PageIndex_e)

namespace {
// The alarm colours: blue below the tolerated range, green inside it, orange above it.
const QColor Blue(51, 102, 255), Green(72, 130, 14), Orange(255, 101, 0);

// The loudness picture as built, outside any widget.
struct Picture : MeterPictureLoudness {
    // Set up in the constructor, so a test can use the tables and draw right away. The tests
    // create the application object before they build one.
    Picture() { SetupPicture(Mim()); }
};

// The row on which a level equal to the reference stands, counted from the bottom of the bar.
int ReferenceRow() { return FpVariant::IsLarge() ? 157 : 136; }
}  // namespace

TEST(MeterEngine, TheLoudnessTableSpansTheScaleAndTheReferenceFallsOnItsRow) {
    FpTest::EnsureApplication();
    Picture P;
    const int N = P.LutLength();
    EXPECT_EQ(FpVariant::IsLarge() ? 240 : 208, N);
    EXPECT_EQ(-3600, P.Lut()[0]);
    const int R = ReferenceRow();
    // The table rises from row to row, and the reference row is the last one whose level is not
    // above 0. In the smaller build 0 lies between -4 in row 136 and 22 in row 137, so it belongs
    // to row 136.
    EXPECT_LE(P.Lut()[R], 0);
    EXPECT_GT(P.Lut()[R + 1], 0);
    // One entry past the stated length exists and holds the fill value, so the table is longer
    // than LutLength() says.
    EXPECT_EQ(kMeterLutFill, P.Lut()[N]);
    if (!FpVariant::IsLarge()) {
        EXPECT_EQ(-4, P.Lut()[136]);
        EXPECT_EQ(22, P.Lut()[137]);
    }
    // A level between two rows takes the lower one: one hundredth above the level of row 50 still
    // gives 50. Levels at or below the scale's start give row 0, and levels beyond its end give
    // the last row, N - 1.
    struct {
        int16_t Level;
        int Row;
    } const Cases[] = {
        {0, R},        {kMeterNoLevel, 0}, {-3599, 0}, {P.Lut()[1], 1}, {int16_t(P.Lut()[50] + 1), 50},
        {9000, N - 1},
    };
    for (const auto& C : Cases) EXPECT_EQ(C.Row, GetPixelFromDBx100(C.Level, P.Lut(), N)) << C.Level;
}

TEST(MeterEngine, BinarySearchStopsOnTheKeyOrWhereItWouldBe) {
    // The table must be in rising order. A key that is missing gives its lower neighbour: 5 lies
    // between 0 and 10 and returns index 3. A key past the end returns the last index, and an
    // empty table returns 0, the same as a hit on the first entry.
    const int16_t Table[] = {-30, -20, -10, 0, 10, 20};
    struct {
        int Count;
        int16_t Key;
        int Index;
    } const Cases[] = {{6, -30, 0}, {6, 10, 4}, {6, 20, 5}, {6, 5, 3}, {6, 99, 5}, {0, 5, 0}, {1, -30, 0}};
    for (const auto& C : Cases) EXPECT_EQ(C.Index, BinarySearch(Table, C.Count, C.Key)) << C.Key;
}

TEST(MeterEngine, AFallingBarBlackensOnlyTheRowsItLeft) {
    QColor Rows[kMeterMaxRows + 1];
    for (QColor& C : Rows) C = Qt::white;
    // Row 0 is black, so a bar of height 0 has no lit colour of its own.
    Rows[0] = Qt::black;
    MeterMovementBase M;
    M.Place(2, 5, 0, 100, Rows);
    QImage Image(10, 110, QImage::Format_RGB32);
    Image.fill(Qt::black);
    QPainter Painter(&Image);
    M.SetNew(0, 50);
    M.UpdateDisplay(&Painter);
    // Two updates are needed: the first lights the rows up to 50, the second has to darken 41 to
    // 50 again and leave the rest. Row 40 must still be white and row 41 black.
    M.SetNew(0, 40);
    M.UpdateDisplay(&Painter);
    // Ends the painting before the pixels are read back.
    Painter.end();
    for (int Row = 1; Row <= 60; ++Row)
        EXPECT_EQ(Row <= 40 ? QColor(Qt::white) : QColor(Qt::black), QColor(Image.pixel(3, 100 - Row)))
            << Row;
}

TEST(MeterEngine, AFullRedrawPaintsTheBarAtItsPendingReading) {
    FpTest::EnsureApplication();
    Picture P;
    const int16_t Peak = kMeterNoLevel, Bar = 0;
    const PictureInitMetrics_s M = MeterPictureLoudness::Mim();
    QImage Image(M.Width, M.Height, QImage::Format_RGB32);
    QPainter Painter(&Image);
    P.UpdateMeterLevels(&Peak, &Bar, 1);
    P.UpdateMeterMovements(&Painter);
    // The screen is cleared and drawn again, the reading has not changed.
    P.DrawPicture(&Painter);
    // The reading is the same as before, so a meter that compared old and new alone would draw
    // nothing on the cleared picture. The full redraw has to make it paint the whole bar again.
    P.UpdateMeterMovements(&Painter);
    Painter.end();
    const MeterMovementBase& Meter = P.Meter(0);
    const int X = (Meter.Left() + Meter.Right()) / 2;
    // The reference row carries the scale line; the bar is lit below it.
    EXPECT_EQ(QColor(Qt::gray), QColor(Image.pixel(X, Meter.Bottom() - ReferenceRow())));
    EXPECT_EQ(P.RowColor(ReferenceRow() - 1), QColor(Image.pixel(X, Meter.Bottom() - ReferenceRow() + 1)));
    // The line above compares the picture with the meter's own table, which would also agree if
    // both were wrong. This one fixes the colour itself.
    EXPECT_EQ(Green, P.RowColor(ReferenceRow() - 1));
    EXPECT_EQ(QColor(Qt::black), QColor(Image.pixel(X, Meter.Bottom() - ReferenceRow() - 1)));
}

TEST(MeterEngine, LegendTextsKeepThreeCharactersAndTheReferenceTextIsWhole) {
    FpTest::EnsureApplication();
    Picture P;
    EXPECT_STREQ("-24.0", P.Reference(0).Text);
    // With the built-in legend removed, the added line becomes index 0. Its text "+120" is cut to
    // "+12", while the five characters of the reference text are kept.
    P.LegendLinesRemove();
    P.LegendLineAdd(0, "+120");
    EXPECT_STREQ("+12", P.Legend(0).Text);
    EXPECT_EQ(1, P.LegendCount());
}

// ---- the loudness pages ---------------------------------------------------

namespace {
// Each text is copied one byte short of its field into a zeroed struct, so it stays terminated.
// The defaults choose the momentary window and the manual mode, the mode in which a stop command
// is accepted.
LoudnessConfig_t Config(const char* pStandard, const char* pAlarm, int Tolerance, int Reference,
                        const char* pWindow = "Momentary", const char* pMode = "Manual") {
    LoudnessConfig_t C{};
    strncpy(C.LoudnessStandard, pStandard, sizeof C.LoudnessStandard - 1);
    strncpy(C.Alarm, pAlarm, sizeof C.Alarm - 1);
    strncpy(C.Mode, pMode, sizeof C.Mode - 1);
    strncpy(C.LoudnessWindow, pWindow, sizeof C.LoudnessWindow - 1);
    C.AlarmTolerance = Tolerance;
    C.ReferenceLevel = Reference;
    return C;
}

struct MeterPage : PortFixture {
    std::unique_ptr<cLoudnessMeter> pPage;
    void SetUp() override {
        PortFixture::SetUp();
        qRegisterMetaType<PageIndex_e>();
        pPage = std::make_unique<cLoudnessMeter>();
        pPage->InitLoudnessPublisher(pPub.get());
        pPage->show();
    }
    // The page gets the address of this function's own copy, so the pointer is good just for the
    // length of the call.
    void Apply(LoudnessConfig_t C) { pPage->sltSetLoudnessConfig(&C); }
    void Read(int16_t Tenths) {
        LoudnessRawData_t D{};
        // The three windows get the same value, so a test sees its reading whichever window is
        // configured. Values are in tenths: -230 is -23.0.
        D.Momentary = D.ShortTerm = D.Integrated = Tenths;
        D.Range = 57;
        D.Programme = -231;
        D.MomentaryMax = -180;
        // The page shows this as "-1.2", so the field counts in hundredths, unlike the tenths
        // around it.
        D.PeakMax = -123;
        pPage->sltSetLoudnessData(&D);
    }
    // The bar's pixel at a row counted from the bottom, as the page shows it.
    QColor BarAt(int Row) {
        const QImage Shown = pPage->grab().toImage();
        const AreaLoudnessMeter* pArea = pPage->MeterArea();
        const MeterMovementBase& M = pArea->Picture().Meter(0);
        // x() and y() are relative to the area's parent, so this holds as long as that parent
        // starts at the page's corner. Picture rows count downwards and bar rows upwards, hence
        // the subtraction.
        return QColor(Shown.pixel(pArea->x() + (M.Left() + M.Right()) / 2, pArea->y() + M.Bottom() - Row));
    }
    int TopRow() { return pPage->MeterArea()->Picture().Meter(0).BarHeight(); }
    QColor NumberColor() {
        const QImage Shown = pPage->grab().toImage();
        QLabel* pNumber = pPage->Labels()->Reading()->Number();
        // Samples the label close to its corner to read the ground colour rather than a digit.
        // mapTo converts the point through the widgets in between.
        return QColor(Shown.pixel(pNumber->mapTo(pPage.get(), QPoint(3, 3))));
    }
    QString Command() {
        const QList<QByteArray> Frames = Next();
        // A wrong topic comes back as text, so the caller's comparison fails and names the topic
        // that was received.
        if (Frames.value(0) != "FpLoudnessCmd") return "wrong topic: " + QString(Frames.value(0));
        return QString(Frames.value(1));
    }
};
}  // namespace

TEST_F(MeterPage, AReadingAtTheReferenceStandsOnTheReferenceRow) {
    Apply(Config("EBU R128 (+18)", "Both", 1, -23));
    // Both readings must give the same row because the bar is placed by whole decibels. Counted
    // with its tenth, -23.1 would be -10 on the table's scale, below the -4 of row 136 in the
    // smaller build, and the bar would stand lower.
    for (int16_t Reading : {int16_t(-230), int16_t(-231)}) {
        Read(Reading);
        EXPECT_EQ(ReferenceRow(), TopRow()) << Reading;
        // The reference row is the "Ref" scale line over the bar's top.
        EXPECT_EQ(QColor(Qt::gray), BarAt(ReferenceRow())) << Reading;
        EXPECT_EQ(Green, BarAt(ReferenceRow() - 1)) << Reading;
        EXPECT_EQ(QColor(Qt::black), BarAt(ReferenceRow() + 1)) << Reading;
    }
    // The number keeps the tenth that the bar drops; the last reading, -231, is on display.
    EXPECT_EQ("-23.1", pPage->Labels()->Reading()->Number()->text());
    EXPECT_EQ("LUFS", pPage->Labels()->Reading()->Unit()->text());
    EXPECT_EQ("5.7", pPage->Labels()->Value(0));
    EXPECT_EQ("-23.1", pPage->Labels()->Value(1));
    EXPECT_EQ("-18.0", pPage->Labels()->Value(2));
    EXPECT_EQ("-1.2", pPage->Labels()->Value(3));
    EXPECT_EQ("-23", QString(pPage->MeterArea()->Picture().Reference(0).Text));
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("loudness-meter-%1").arg(SizeSuffix())).isEmpty());
}

TEST_F(MeterPage, TheBarTakesTheAlarmColoursAtTheToleranceBounds) {
    Apply(Config("EBU R128 (+18)", "Both", 2, -23));
    const int16_t* pLut = pPage->MeterArea()->Picture().Lut();
    const int N = pPage->MeterArea()->Picture().LutLength();
    // A tolerance of 2 around -23 gives the range -25 to -21. On the bar the lower bound still
    // counts as inside, so -250 is green, while the upper bound is already outside, so -210 is
    // orange.
    struct {
        int16_t Tenths;
        QColor Top;
    } const Cases[] = {
        {-260, Blue}, {-250, Green}, {-240, Green}, {-220, Green}, {-210, Orange}, {-150, Orange},
    };
    for (const auto& C : Cases) {
        Read(C.Tenths);
        // Repeats the page's conversion: distance to the reference in whole decibels, then
        // hundredths. A reading of -260 gives (-26 + 23) * 100 = -300.
        const int Row = GetPixelFromDBx100(int16_t((C.Tenths / 10 + 23) * 100), pLut, N);
        ASSERT_EQ(Row, TopRow()) << C.Tenths;
        EXPECT_EQ(C.Top, BarAt(Row)) << C.Tenths;
        EXPECT_EQ(QColor(Qt::black), BarAt(Row + 1)) << C.Tenths;
        // Colours belong to rows, so a bar that reaches into orange keeps its blue foot.
        EXPECT_EQ(Blue, BarAt(1)) << C.Tenths;
    }
}

TEST_F(MeterPage, TheNumberTakesTheColourOfTheAlarmRange) {
    // A tolerance of 1 gives bounds of -24 and -22. Unlike the bar, the number is blue at exactly
    // -240. "Over" and "Under" test one bound each, and "Off" stays grey however high the reading
    // is.
    struct {
        const char* pAlarm;
        int16_t Tenths;
        QColor Color;
    } const Cases[] = {
        {"Both", -240, Blue},   {"Both", -235, Green},
        {"Both", -219, Orange}, {"Over", -235, Green},
        {"Over", -219, Orange}, {"Under", -240, Blue},
        {"Under", -235, Green}, {"Off", -100, QColor(170, 169, 169)},
    };
    for (const auto& C : Cases) {
        Apply(Config("EBU R128 (+18)", C.pAlarm, 1, -23));
        Read(C.Tenths);
        EXPECT_EQ(C.Color, pPage->Labels()->NumberColor()) << C.pAlarm << " " << C.Tenths;
        // The line above checks the colour the label reports, this one the colour it has painted.
        EXPECT_EQ(C.Color, NumberColor()) << C.pAlarm << " " << C.Tenths;
    }
}

TEST_F(MeterPage, SilenceAndLargeTolerancesDoNotWrapAround) {
    Apply(Config("EBU R128 (+18)", "Both", 1, -23));
    // The distance to the reference is -976 dB, or -97600 in hundredths, which does not fit the
    // int16_t values of the table. The bar must end at row 0 and the number must still count as
    // too low.
    Read(-9990);  // -999.0: far below the scale
    EXPECT_EQ(0, TopRow());
    EXPECT_EQ(QColor(Qt::black), BarAt(1));
    EXPECT_EQ("-999.0", pPage->Labels()->Reading()->Number()->text());
    EXPECT_EQ(Blue, pPage->Labels()->NumberColor());
    // 400 dB of tolerance: everything on the scale is inside it.
    Apply(Config("EBU R128 (+18)", "Both", 400, -23));
    Read(-100);
    ASSERT_GT(TopRow(), ReferenceRow());
    EXPECT_EQ(Green, BarAt(TopRow()));
    EXPECT_EQ(Green, BarAt(1));
    EXPECT_EQ(Green, pPage->Labels()->NumberColor());
}

TEST_F(MeterPage, EachNewConfigurationReplacesScaleLegendAndBounds) {
    // The cases are applied to one page in turn, so lines left from an earlier scale show up as a
    // wrong count, as when 11 legends are followed by 10.
    struct {
        const char* pStandard;
        int Reference;
        int Legends;
        const char* pFirst;
        const char* pUnit;
    } const Cases[] = {
        {"EBU R128 (+9)", -18, 10, "-18", "LUFS"},  {"ITU BS1770-3", -24, 11, "-21", "LKFS"},
        {"EBU R128 (+18)", -23, 10, "-36", "LUFS"}, {"EBU R128 (+9)", -100, 10, "-18", "LUFS"},
        {"Custom", -20, 10, "-18", "LUFS"},
    };
    // Taken once for the whole loop, so a new configuration has to change this picture in place
    // and not put another in its place.
    const MeterPictureBase& P = pPage->MeterArea()->Picture();
    for (const auto& C : Cases) {
        Apply(Config(C.pStandard, "Both", 1, C.Reference));
        EXPECT_EQ(C.Legends, P.LegendCount()) << C.pStandard;
        EXPECT_STREQ(C.pFirst, P.Legend(0).Text) << C.pStandard;
        EXPECT_EQ(1, P.ReferenceCount()) << C.pStandard;
        EXPECT_EQ(QByteArray::number(C.Reference), QByteArray(P.Reference(0).Text)) << C.pStandard;
        EXPECT_EQ(3, P.BoundaryCount()) << C.pStandard;
        EXPECT_EQ(C.pUnit, pPage->Labels()->Reading()->Unit()->text()) << C.pStandard;
        // The bar still stands at the reference on the new scale.
        Read(int16_t(C.Reference * 10));
        // The scale is relative to the reference, so a reading equal to it is level 0 whether the
        // reference is -18 or -100.
        EXPECT_EQ(GetPixelFromDBx100(0, P.Lut(), P.LutLength()), TopRow()) << C.pStandard;
        // Probed one row below the top, because the reference line is drawn over the top row.
        EXPECT_EQ(Green, BarAt(TopRow() - 1)) << C.pStandard;
        EXPECT_EQ(QColor(Qt::black), BarAt(TopRow() + 1)) << C.pStandard;
    }
    EXPECT_FALSE(
        FpTest::Screenshot(pPage.get(), QString("loudness-meter-ebu9-%1").arg(SizeSuffix())).isEmpty());
}

TEST_F(MeterPage, WindowsPickTheReadingAndItsLabel) {
    struct {
        const char* pWindow;
        const char* pLabel;
        int Mode;
    } const Cases[] = {{"Short Term", "LU-ST", 1}, {"Custom", "LU-C", 2}, {"Momentary", "LU-M", 0}};
    for (const auto& C : Cases) {
        Apply(Config("EBU R128 (+18)", "Both", 1, -23, C.pWindow));
        EXPECT_EQ(C.pLabel, pPage->MeterArea()->WindowLabel());
        EXPECT_EQ(C.Mode, pPage->WindowMode());
        LoudnessRawData_t D{};
        // The three values differ, so the number shown tells which window was read. Mode is also
        // the index into Expected: "Custom" gives 2 and shows the integrated value, -20.0.
        D.Momentary = -300;
        D.ShortTerm = -250;
        D.Integrated = -200;
        pPage->sltSetLoudnessData(&D);
        const char* const Expected[3] = {"-30.0", "-25.0", "-20.0"};
        EXPECT_EQ(Expected[C.Mode], pPage->Labels()->Reading()->Number()->text());
    }
}

TEST_F(MeterPage, ControlsSendTheirWordsAndStopThenPlayStarts) {
    LoudControls* pC = pPage->Buttons()->Controls();
    FpTest::Tap(pC->Button(2));
    EXPECT_EQ(R"({"Command": "Stop"})", Command());
    EXPECT_FALSE(pC->Button(1)->isEnabled());
    // Button 0 sends one of two words: "Start" for the first press after a stop, "Play" once
    // running. Stopping also disables the pause button until the start.
    FpTest::Tap(pC->Button(0));
    EXPECT_EQ(R"({"Command": "Start"})", Command());
    EXPECT_TRUE(pC->Button(1)->isEnabled());
    FpTest::Tap(pC->Button(0));
    EXPECT_EQ(R"({"Command": "Play"})", Command());
    FpTest::Tap(pC->Button(1));
    EXPECT_EQ(R"({"Command": "Pause"})", Command());
    FpTest::Tap(pC->Button(3));
    EXPECT_EQ(R"({"Command": "Reset"})", Command());
}

TEST_F(MeterPage, CommandsFromTheCalculationSetTheButtonsAndStopOnlyInManualMode) {
    LoudControls* pC = pPage->Buttons()->Controls();
    // In continuous mode the stop button is disabled, and the stop command 2 below changes neither
    // the buttons nor the run state.
    Apply(Config("EBU R128 (+18)", "Both", 1, -23, "Momentary", "Continuous"));
    EXPECT_FALSE(pC->Button(2)->isEnabled());
    pPage->sltSetLoudnessCmdFromWeb(1);
    EXPECT_TRUE(pC->Button(1)->isChecked());
    pPage->sltSetLoudnessCmdFromWeb(2);
    EXPECT_TRUE(pC->Button(1)->isChecked());
    EXPECT_FALSE(pC->Button(2)->isChecked());
    EXPECT_EQ(1, pPage->RunState());
    Apply(Config("EBU R128 (+18)", "Both", 1, -23, "Momentary", "Manual"));
    EXPECT_TRUE(pC->Button(2)->isEnabled());
    pPage->sltSetLoudnessCmdFromWeb(2);
    EXPECT_TRUE(pC->Button(2)->isChecked());
    EXPECT_FALSE(pC->Button(1)->isChecked());
    EXPECT_EQ(2, pPage->RunState());
    // Command numbers are not run states: 4 checks button 0 and leads to state 0, while 1 and 2
    // lead to the states of the same number.
    pPage->sltSetLoudnessCmdFromWeb(4);
    EXPECT_TRUE(pC->Button(0)->isChecked());
    EXPECT_FALSE(pC->Button(2)->isChecked());
    EXPECT_EQ(0, pPage->RunState());
    // Commands that arrive from outside must not be sent out again.
    ExpectNothingPublished();
}

TEST_F(MeterPage, BackReturnsToTheLoudnessMenu) {
    QSignalSpy Spy(pPage.get(), &cPageBase::sigExitToPage);
    TapText(pPage.get(), "Back");
    ASSERT_EQ(1, Spy.count());
    EXPECT_EQ(int(PI_LOUDNESS_MENU), int(Spy.at(0).at(0).value<PageIndex_e>()));
}

TEST(LoudnessMenu, ItsButtonsLeadToTheMeterAndTheSettings) {
    FpTest::EnsureApplication();
    // This test does not use the page fixture, so it registers the type itself before the spy
    // records it.
    qRegisterMetaType<PageIndex_e>();
    cLoudnessMenu Page;
    Page.setGeometry(0, 0, FpVariant::Get().iScreenWidth, FpVariant::Get().iScreenHeight);
    Page.show();
    QSignalSpy Spy(&Page, &cPageBase::sigExitToPage);
    // The main menu has a signal of its own, so that tap must not appear among the page exits
    // counted by Spy.
    QSignalSpy Main(&Page, &cPageBase::sigExitToMainMenu);
    TapText(&Page, "Loudness Meter");
    TapText(&Page, "Loudness Settings");
    TapText(&Page, "Main Menu");
    ASSERT_EQ(2, Spy.count());
    // Page numbers depend on the build: both targets are one higher in the smaller one.
    EXPECT_EQ(FpVariant::IsLarge() ? 11 : 12, int(Spy.at(0).at(0).value<PageIndex_e>()));
    EXPECT_EQ(FpVariant::IsLarge() ? 12 : 13, int(Spy.at(1).at(0).value<PageIndex_e>()));
    EXPECT_EQ(1, Main.count());
    EXPECT_FALSE(FpTest::Screenshot(&Page, QString("loudness-menu-%1").arg(SizeSuffix())).isEmpty());
}
