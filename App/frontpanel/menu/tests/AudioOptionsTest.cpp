// The audio options page: each option toggles and is sent at once, mono
// follows the meter boards' solo reports, leaving switches everything off.

#include <QSignalSpy>

#include "MenuMessages.h"
#include "PageAudioOptions.h"
#include "PageBench.h"

#ifndef PANELMENU_B
namespace {
// Builds the expected message byte for byte, with key order and spacing included, because the
// tests compare text and not parsed JSON.
QByteArray Options(const char* pMono, const char* pSpeaker, int Meter, int Boost, int Dim, bool Cut,
                   bool Phase) {
    return QByteArray(R"({"Mono": {"Type": ")") + pMono + R"(", "MeterNo": )" + QByteArray::number(Meter) +
           R"(, "SpeakerAssignment": ")" + pSpeaker + R"("}, "Boost": )" + QByteArray::number(Boost) +
           R"(, "Dim": )" + QByteArray::number(Dim) + R"(, "Cut": )" + (Cut ? "true" : "false") +
           R"(, "PhaseReverse": )" + (Phase ? "true" : "false") + "}";
}

// The publisher is attached before the page is shown, so anything a tap sends is captured from the
// start.
struct AudioPage : PortFixture {
    std::unique_ptr<cAudioOptions> pPage;
    void SetUp() override {
        PortFixture::SetUp();
        pPage = std::make_unique<cAudioOptions>();
        pPage->InitAudioPublisher(pPub.get());
        pPage->setGeometry(0, 0, 320, 240);
        pPage->show();
    }
    // On a wrong topic the result is "topic " plus its name, so the failed comparison shows what
    // arrived instead. value() yields an empty array for a missing frame rather than failing on
    // the index.
    QByteArray NextOptions() {
        const QList<QByteArray> Frames = Next();
        return Frames.value(0) == "AudioOptions" ? Frames.value(1) : "topic " + Frames.value(0);
    }
};
}  // namespace

// The steps build on each other: each expected message holds the whole state left by the taps
// before it. Boost goes 0, 20, 0 and Dim 0, 12, 0, while Cut and phase stay on so that hiding the
// page has something to reset.
TEST_F(AudioPage, EachOptionTogglesAndIsSentAtOnce) {
    struct {
        const char* pTap;
        QByteArray Sent;
    } const Steps[] = {
        {"Mono", Options("Cluster", "None", -1, 0, 0, false, false)},
        {"+20dB", Options("Cluster", "None", -1, 20, 0, false, false)},
        {"Dim", Options("Cluster", "None", -1, 20, 12, false, false)},
        {"Cut", Options("Cluster", "None", -1, 20, 12, true, false)},
        {"Ph. Rev", Options("Cluster", "None", -1, 20, 12, true, true)},
        {"+20dB", Options("Cluster", "None", -1, 0, 12, true, true)},
        {"Dim", Options("Cluster", "None", -1, 0, 0, true, true)},
        {"Mono", Options("None", "None", -1, 0, 0, true, true)},
    };
    for (const auto& S : Steps) {
        TapText(pPage.get(), S.pTap);
        EXPECT_EQ(S.Sent, NextOptions()) << S.pTap;
    }
    EXPECT_FALSE(FpTest::Screenshot(pPage.get(), QString("audio-options-%1").arg(SizeSuffix())).isEmpty());
    // Leaving the page switches everything off.
    pPage->hide();
    EXPECT_EQ(Options("None", "None", -1, 0, 0, false, false), NextOptions());
}

// A solo report arriving while mono is off sends nothing but is remembered: the tap on Mono then
// gives "Channel", with route 1 as "Right" and meter 5. Once mono is on, each report is sent at
// once, and ending the channel solo returns to "Cluster" with meter -1.
TEST_F(AudioPage, MonoFollowsTheSoloReports) {
    pPage->sltChannelSolo(7, true, 1, 5);
    ExpectNothingPublished();
    TapText(pPage.get(), "Mono");
    EXPECT_EQ(Options("Channel", "Right", 5, 0, 0, false, false), NextOptions());
    pPage->sltChannelSolo(7, false, 1, 5);
    EXPECT_EQ(Options("Cluster", "None", -1, 0, 0, false, false), NextOptions());
    pPage->sltClusterSolo(2, false);
    EXPECT_EQ(Options("Channel", "None", -1, 0, 0, false, false), NextOptions());
    // Route 3 and the out-of-range -1 both give "None".
    const struct {
        int Route;
        const char* pSpeaker;
    } Routes[] = {{0, "Left"}, {1, "Right"}, {2, "Center"}, {3, "None"}, {4, "Dolby"}, {-1, "None"}};
    for (const auto& R : Routes) EXPECT_STREQ(R.pSpeaker, cAudioOptions::GetSpeakerRouteInfo(R.Route));
}

// Cut is switched on first so that the defaults sent on leaving differ from the state before. The
// spy shows that one tap on Back asks for the exit exactly once.
TEST_F(AudioPage, BackLeavesAndSendsTheDefaults) {
    QSignalSpy Spy(pPage.get(), &cPageBase::sigExitToPage);
    TapText(pPage.get(), "Cut");
    EXPECT_EQ(Options("None", "None", -1, 0, 0, true, false), NextOptions());
    TapText(pPage.get(), "Back");
    EXPECT_EQ(1, Spy.count());
    EXPECT_EQ(Options("None", "None", -1, 0, 0, false, false), NextOptions());
}
#endif
