// The tone pages: what each control publishes as "PeerTone" or "PeerFlat",
// the menu application's settings shown without an echo, and the encoder.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <cstring>
#include <memory>

#include "ButtonMain.h"
#include "FpTestBench.h"
#include "MeterTestUtil.h"
#include "OptionButton.h"
#include "PageToneMeters.h"
#include "PageToneOptions.h"
#include "Slider.h"
#include "ZmqQtPublisher.h"

using namespace MeterTest;

namespace {

#ifdef PANELMETER_B
// Selects the expectations that differ by build. With two boards the tone meters page sends
// OriginFromFP as false and an empty SpeakerMute, and the options page is tested a second time as
// one board of a pair.
constexpr bool TwoBoardBuild = true;
#else
constexpr bool TwoBoardBuild = false;
#endif

// A publisher on a free local port together with a subscriber to that same port, so a test reads
// back exactly what its page sent.
struct PeerPort {
    cZmqQtPublisher Publisher;
    std::unique_ptr<FpTest::PeerSubscriber> pOwnPort;

    // Must succeed before a test touches a control: a ZeroMQ publisher drops messages that have no
    // connected subscriber, so an early message would be lost and the test would wait in vain.
    bool Start() {
        const QByteArray Port = QByteArray::number(FpTest::FreeTcpPort());
        Publisher.InitSocket("127.0.0.1", Port.constData());
        pOwnPort = std::make_unique<FpTest::PeerSubscriber>(
            "tcp://127.0.0.1:" + Port, QList<QByteArray>{"PeerTone", "PeerFlat", "Probe"});
        return pOwnPort->SyncWith(&Publisher);
    }
    // Returns false on a timeout or when a message has fewer than two frames, leaving both outputs
    // unchanged. Tests of silence pass 300 ms, since they have to sit out the whole wait.
    bool Next(QByteArray* pTopic, QJsonObject* pObject, int MaxWaitMs = 3000) {
        QList<QByteArray> Frames;
        if (!pOwnPort->Receive(&Frames, MaxWaitMs) || Frames.size() < 2) return false;
        *pTopic = Frames.at(0);
        *pObject = QJsonDocument::fromJson(Frames.at(1)).object();
        return true;
    }
    // Takes one message off the queue and expects it to be a tone record. On a failure it still
    // returns an object, so later checks read defaults such as 0. Tests also call it without using
    // the result, to clear a message they know is coming.
    QJsonObject NextTone() {
        QByteArray Topic;
        QJsonObject Object;
        EXPECT_TRUE(Next(&Topic, &Object));
        EXPECT_EQ(Topic, QByteArray("PeerTone"));
        return Object;
    }
};

// Treble and bass are given in dB, twice the slider position, so 4 here stands for position 2. The
// delay is the same number in both places.
ToneControl_s Speakers(int Treble, int Bass, int Delay, const char* pMute, bool LowCut, bool AlwaysOn) {
    ToneControl_s Tone;
    memset(&Tone, 0, sizeof Tone);
    Tone.TrebleDb = Treble;
    Tone.BassDb = Bass;
    Tone.DelayMs = Delay;
    Tone.LowCutOn = LowCut;
    Tone.AlwaysOn = AlwaysOn;
    // strncpy adds no terminator when the text fills its limit, so the last byte is left out and
    // keeps the zero from memset.
    strncpy(Tone.SpeakerMute, pMute, sizeof Tone.SpeakerMute - 1);
    return Tone;
}

// The publisher is handed to the page only after the subscriber is in step. If that fails, the
// assertion in SetUp keeps the test body from running.
struct ToneMetersPage : ::testing::Test {
    std::unique_ptr<cPageToneMeters> pPage;
    PeerPort Port;
    void SetUp() override {
        pPage = std::make_unique<cPageToneMeters>();
        pPage->show();
        ASSERT_TRUE(Port.Start());
        pPage->InitPublisher(&Port.Publisher);
    }
};

}  // namespace

// Position -3 is shown and sent as -6 dB. The slider refuses position 7 and stays where it was, so
// SetValue() does not clamp, unlike sltSetValues().
TEST_F(ToneMetersPage, TrebleStepsShowAndPublishTwiceThePosition) {
    pPage->Treble()->SetValue(-3);
    EXPECT_EQ(pPage->Treble()->LabelText(), QStringLiteral("Treble\n-6 dB"));
    const QJsonObject Tone = Port.NextTone();
    EXPECT_EQ(Tone.value("TrebleDb").toInt(), -6);
    EXPECT_EQ(Tone.value("Display").toInt(), pPage->DisplayNumber());
    EXPECT_EQ(Tone.value("OriginFromFP").toBool(), !TwoBoardBuild);
    EXPECT_FALSE(Tone.value("Save").toBool());
    // Outside the range: nothing moves, nothing goes out.
    pPage->Treble()->SetValue(7);
    EXPECT_EQ(pPage->Treble()->Value(), -3);
    QByteArray Topic;
    QJsonObject None;
    EXPECT_FALSE(Port.Next(&Topic, &None, 300));
    Shot(pPage.get(), "tone-meters");
}

// Showing received settings must not publish them again, or the menu and the panel could keep
// answering each other.
TEST_F(ToneMetersPage, SettingsFromTheMenuAreShownWithoutAnEcho) {
    ToneControl_s Tone = Speakers(4, -2, 20, "Always Mute", true, false);
    pPage->sltSetValues(&Tone, 0);
    EXPECT_EQ(pPage->Treble()->Value(), 2);
    EXPECT_EQ(pPage->Bass()->Value(), -1);
    EXPECT_EQ(pPage->Delay()->Value(), 20);
    if (!TwoBoardBuild) {
        EXPECT_EQ(pPage->Speakers()->CheckedId(), 3);
        EXPECT_EQ(pPage->LowCut()->CheckedId(), 1);
    }
    QByteArray Topic;
    QJsonObject Object;
    EXPECT_FALSE(Port.Next(&Topic, &Object, 300));

    // Another board's record is not shown.
    ToneControl_s Other = Speakers(12, 12, 100, "Never Mute", false, true);
    // The second argument says whose record this is. The values differ from the first record
    // throughout, so any that leaked in would show here or in the message below.
    pPage->sltSetValues(&Other, 2);
    EXPECT_EQ(pPage->Treble()->Value(), 2);

    // One moved slider sends the whole record: treble 2 x 2 = 4 dB and bass -1 x 2 = -2 dB come
    // from the menu's settings, and only the delay is new.
    pPage->Delay()->SetValue(30);
    const QJsonObject Sent = Port.NextTone();
    EXPECT_EQ(Sent.value("TrebleDb").toInt(), 4);
    EXPECT_EQ(Sent.value("BassDb").toInt(), -2);
    EXPECT_EQ(Sent.value("DelayMs").toInt(), 30);
    EXPECT_EQ(Sent.value("SpeakerMute").toString(),
              TwoBoardBuild ? QString() : QStringLiteral("Always Mute"));
    EXPECT_EQ(Sent.value("LowCutOn").toBool(), !TwoBoardBuild);
}

// Values from outside are brought to the nearest end of the range: 400 dB becomes position 6,
// which is 12 dB, and -99 becomes -6. An unknown mute text must not stop the levels from being
// taken.
TEST_F(ToneMetersPage, OutOfRangeSettingsAreClampedToTheSliders) {
    ToneControl_s Tone = Speakers(400, -99, 5000, "Nonsense", false, false);
    pPage->sltSetValues(&Tone, 0);
    EXPECT_EQ(pPage->Treble()->Value(), 6);
    EXPECT_EQ(pPage->Bass()->Value(), -6);
    EXPECT_EQ(pPage->Delay()->Value(), 170);
}

// Treble goes from position 3 and bass from -2 to 0 in a single message. Two slider changes
// publishing on their own would send a half-flat record first.
TEST_F(ToneMetersPage, FlatKeepsTheDelay) {
    ToneControl_s Tone = Speakers(6, -4, 50, "Never Mute", false, true);
    pPage->sltSetValues(&Tone, 0);
    FpTest::Tap(pPage->FlatButton());
    const QJsonObject Sent = Port.NextTone();
    EXPECT_EQ(Sent.value("TrebleDb").toInt(), 0);
    EXPECT_EQ(Sent.value("BassDb").toInt(), 0);
    EXPECT_EQ(Sent.value("DelayMs").toInt(), 50);
    EXPECT_EQ(pPage->Treble()->Value(), 0);
    QByteArray Topic;
    QJsonObject Extra;
    EXPECT_FALSE(Port.Next(&Topic, &Extra, 300)) << "one PeerTone per flat";
}

TEST_F(ToneMetersPage, EncoderStepsTheFocusedSliderOnly) {
    RotaryEncEvent_t Up;
    memset(&Up, 0, sizeof Up);
    Up.CountChange = 1;
    pPage->sltRotaryEncoderEvent(&Up);  // nothing focused yet
    EXPECT_EQ(pPage->Treble()->Value(), 0);
    EXPECT_EQ(pPage->Delay()->Value(), 0);
    QByteArray Topic;
    QJsonObject Object;
    EXPECT_FALSE(Port.Next(&Topic, &Object, 300));

    // This change publishes too, so its message is taken off the queue before the encoder's result
    // is read.
    pPage->Delay()->SetValue(1);  // the delay slider takes the focus
    Port.NextTone();
    pPage->sltRotaryEncoderEvent(&Up);
    EXPECT_EQ(pPage->Delay()->Value(), 2);
    EXPECT_EQ(Port.NextTone().value("DelayMs").toInt(), 2);
    RotaryEncEvent_t Down = Up;
    Down.CountChange = -1;
    pPage->sltRotaryEncoderEvent(&Down);
    pPage->sltRotaryEncoderEvent(&Down);
    // The steps from 2 to 1 and from 1 to 0 each sent a message. Both are cleared so that the
    // silence checked below belongs to the third step alone.
    Port.NextTone();
    Port.NextTone();
    pPage->sltRotaryEncoderEvent(&Down);  // below the lowest position: nothing
    EXPECT_EQ(pPage->Delay()->Value(), 0);
    EXPECT_FALSE(Port.Next(&Topic, &Object, 300));
}

TEST(ToneOptionsPage, ChoicesGoOutWithTheLevelsOnlyOnTheSingleBoard) {
    for (const bool Single : {true, false}) {
        if (!Single && !TwoBoardBuild) continue;  // this build drives one board only
        std::unique_ptr<Placed> pBoard;
        // The board is placed before the page is built and, being declared first, outlasts it.
        if (!Single) pBoard = std::make_unique<Placed>(nullptr, "169.254.2.3");
        cPageToneOptions Page;
        Page.show();
        PeerPort Port;
        ASSERT_TRUE(Port.Start());
        Page.InitPublisher(&Port.Publisher);
        // These levels are already in dB: 4 goes out as TrebleDb 4 and is not doubled as a slider
        // position would be.
        Page.sltSetToneLevels(4, -2, 20);  // what the tone meters page holds

        FpTest::Tap(Page.Speakers()->Button(3));
        QJsonObject Sent = Port.NextTone();
        EXPECT_EQ(Sent.value("SpeakerMute").toString(), QStringLiteral("Always Mute"));
        EXPECT_FALSE(Sent.value("AlwaysOn").toBool());
        // Two boards: the menu takes only the options from this page. One
        // board: it takes the whole record, so the levels must be the real ones.
        EXPECT_EQ(Sent.value("TrebleDb").toInt(), Single ? 4 : 0) << Single;
        EXPECT_EQ(Sent.value("DelayMs").toInt(), Single ? 20 : 0) << Single;
        EXPECT_EQ(Sent.value("OriginFromFP").toBool(), Single) << Single;

        // The second choice must still carry the mute text of the first, so the page keeps its
        // options from one message to the next.
        FpTest::Tap(Page.LowCut()->Button(1));
        Sent = Port.NextTone();
        EXPECT_TRUE(Sent.value("LowCutOn").toBool());
        EXPECT_EQ(Sent.value("SpeakerMute").toString(), QStringLiteral("Always Mute"));

        // Flat on this page is a message of its own with the single member SetFlat, whereas the
        // tone meters page sends a complete tone record with the levels at 0.
        FpTest::Tap(Page.FlatButton());
        QByteArray Topic;
        QJsonObject Flat;
        ASSERT_TRUE(Port.Next(&Topic, &Flat));
        EXPECT_EQ(Topic, QByteArray("PeerFlat"));
        EXPECT_EQ(Flat, QJsonObject({{"SetFlat", true}}));
        if (Single) Shot(&Page, "tone-options");
    }
}

// The mute text is matched to a button, here number 2, and low cut on checks button 1. As on the
// tone meters page, showing them sends nothing.
TEST(ToneOptionsPage, MenuSettingsCheckTheOptionsAndSendNothing) {
    cPageToneOptions Page;
    PeerPort Port;
    ASSERT_TRUE(Port.Start());
    Page.InitPublisher(&Port.Publisher);
    ToneControl_s Tone = Speakers(0, 0, 0, "Mute with Headphone Insertion", true, false);
    Page.sltSetValues(&Tone, 0);
    EXPECT_EQ(Page.Speakers()->CheckedId(), 2);
    EXPECT_EQ(Page.LowCut()->CheckedId(), 1);
    QByteArray Topic;
    QJsonObject Object;
    EXPECT_FALSE(Port.Next(&Topic, &Object, 300));
}
