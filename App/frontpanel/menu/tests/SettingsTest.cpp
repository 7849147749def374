// The loudness settings page: how the server's settings read, and that a
// press sends what it checks, also before the server's settings are known.

#include <QPushButton>
#include <QSignalSpy>
#include <cstring>
#include <vector>

#include "LoudnessSettings.h"
#include "MenuMessages.h"
#include "PageBench.h"

namespace {
// Starts from a zeroed record and copies at most size minus one characters into each text field,
// so the last byte stays zero and even a text that is too long ends properly.
LoudnessConfig_t Server(const char* pStandard, int Lra, const char* pWindow, int WindowTime,
                        const char* pAlarm = "Both", const char* pMode = "Manual") {
    LoudnessConfig_t C{};
    strncpy(C.LoudnessStandard, pStandard, sizeof C.LoudnessStandard - 1);
    strncpy(C.Alarm, pAlarm, sizeof C.Alarm - 1);
    strncpy(C.Mode, pMode, sizeof C.Mode - 1);
    strncpy(C.LoudnessWindow, pWindow, sizeof C.LoudnessWindow - 1);
    C.AlarmTolerance = 2;
    C.ReferenceLevel = -23;
    C.ClusterId = 3;
    C.LraWindow = Lra;
    C.LoudnessWindowTime = WindowTime;
    return C;
}

struct SettingsPage : PortFixture {
    std::unique_ptr<cLoudnessSettings> pPage;
    void SetUp() override {
        PortFixture::SetUp();
        pPage = std::make_unique<cLoudnessSettings>();
        pPage->InitLoudnessPublisher(pPub.get());
        pPage->show();
    }
    // The slot gets a pointer to this call's own copy, which is gone on return. A later press that
    // sends these settings therefore can't be reading them through that pointer.
    void Apply(LoudnessConfig_t C) { pPage->sltLoudnessConfig(&C); }
};
}  // namespace

TEST_F(SettingsPage, TheServersSettingsReadAsTexts) {
    // Times are in seconds: 300 / 60 reads "5 Mins", 10800 / 3600 reads "3 Hours", and a custom
    // window of 90 reads "Custom/1 Mins" because the division drops the rest. The custom window of
    // 65536 + 30 has to read as 30 seconds, so only the low 16 bits of the time count.
    struct {
        const char* pStandard;
        int Lra;
        const char* pWindow;
        int Time;
        const char* pReference;
        const char* pLra;
        const char* pWindowText;
    } const Cases[] = {
        {"EBU R128 (+18)", 300, "Momentary", 0, "-23 LUFS", "5 Mins", "Momentary"},
        {"ITU BS1770-3", 5400, "Custom", 90, "-23 LKFS", "", "Custom/1 Mins"},
        {"EBU R128 (+9)", 10800, "Custom", 7200, "-23 LUFS", "3 Hours", "Custom/2 Hrs"},
        {"Custom", 1, "Custom", 1, "", "1 Sec", "Custom/1 Sec"},
        {"EBU R128 (+18)", 45, "Short Term", 65536 + 30, "-23 LUFS", "45 Secs", "Short Term"},
        {"EBU R128 (+18)", 60, "Custom", 65536 + 30, "-23 LUFS", "1 Min", "Custom/30 Secs"},
    };
    for (const auto& C : Cases) {
        Apply(Server(C.pStandard, C.Lra, C.pWindow, C.Time));
        EXPECT_EQ(C.pStandard, pPage->Value(0));
        EXPECT_EQ(C.pReference, pPage->Value(1)) << C.pStandard;
        EXPECT_EQ(C.pLra, pPage->Value(2)) << C.Lra;
        EXPECT_EQ(C.pWindowText, pPage->Value(3)) << C.Time;
    }
    EXPECT_FALSE(
        FpTest::Screenshot(pPage.get(), QString("loudness-settings-%1").arg(SizeSuffix())).isEmpty());
    // Taking over the server's settings must not send them back, or each update would look like a
    // press.
    ExpectNothingPublished();
}

TEST_F(SettingsPage, TheServersAlarmAndModeAreCheckedAndUnknownWordsKeepTheChecks) {
    Apply(Server("EBU R128 (+18)", 1, "Momentary", 0, "Off", "Continuous"));
    EXPECT_EQ(3, pPage->AlarmGroup()->CheckedId());
    EXPECT_EQ(1, pPage->ModeGroup()->CheckedId());
    // The record before left 3 and 1 checked. These words match no button, so finding the same ids
    // again shows that the checks were kept.
    Apply(Server("EBU R128 (+18)", 1, "Momentary", 0, "Loud", "Sometimes"));
    EXPECT_EQ(3, pPage->AlarmGroup()->CheckedId());
    EXPECT_EQ(1, pPage->ModeGroup()->CheckedId());
}

TEST_F(SettingsPage, APressSendsTheServersSettingsWithTheOneChange) {
    LoudnessConfig_t Sent = Server("EBU R128 (+18)", 300, "Custom", 90);
    Apply(Sent);
    QSignalSpy Spy(pPage.get(), &cLoudnessSettings::sigFpLoudConfig);
    FpTest::Tap(pPage->AlarmGroup()->Button(1));
    strncpy(Sent.Alarm, "Under", sizeof Sent.Alarm);
    EXPECT_EQ((QList<QByteArray>{"FpSetLoudnessConfiguration",
                                 QByteArray::fromStdString(MenuMessages::LoudnessConfiguration(Sent))}),
              Next());
    // The second press builds on the first: Sent still holds "Under", so the page has to remember
    // its own change as well as the server's values.
    FpTest::Tap(pPage->ModeGroup()->Button(1));
    strncpy(Sent.Mode, "Continuous", sizeof Sent.Mode);
    const QList<QByteArray> Frames = Next();
    EXPECT_EQ(QByteArray::fromStdString(MenuMessages::LoudnessConfiguration(Sent)), Frames.value(1));
    // The comparison above uses the same text builder on both sides. This literal pins how the
    // negative number is written.
    EXPECT_NE(-1, Frames.value(1).indexOf(R"("ReferenceLevel": -23)"));
    ASSERT_EQ(2, Spy.count());
}

TEST_F(SettingsPage, APressBeforeTheServersSettingsSendsWhatItChecks) {
    // The signal carries a pointer, so the record is copied during the emit. That keeps the values
    // of each press apart.
    std::vector<LoudnessConfig_t> Emitted;
    QObject::connect(pPage.get(), &cLoudnessSettings::sigFpLoudConfig,
                     [&](LoudnessConfig_t* p) { Emitted.push_back(*p); });
    LoudnessConfig_t Sent{};
    FpTest::Tap(pPage->AlarmGroup()->Button(1));
    strncpy(Sent.Alarm, "Under", sizeof Sent.Alarm);
    EXPECT_EQ((QList<QByteArray>{"FpSetLoudnessConfiguration",
                                 QByteArray::fromStdString(MenuMessages::LoudnessConfiguration(Sent))}),
              Next());
    EXPECT_EQ(1, pPage->AlarmGroup()->CheckedId());
    FpTest::Tap(pPage->ModeGroup()->Button(0));
    strncpy(Sent.Mode, "Manual", sizeof Sent.Mode);
    // Sent still holds the alarm of the first press, so settings made before the server answers
    // add up too.
    EXPECT_EQ(QByteArray::fromStdString(MenuMessages::LoudnessConfiguration(Sent)), Next().value(1));
    EXPECT_EQ(0, pPage->ModeGroup()->CheckedId());
    // Has to stop the test when an entry is lacking, because Emitted[1] is read next.
    ASSERT_EQ(2u, Emitted.size());
    EXPECT_STREQ("Under", Emitted[1].Alarm);
    EXPECT_STREQ("Manual", Emitted[1].Mode);
    EXPECT_STREQ("", Emitted[1].LoudnessStandard);
}
