// Parsers of the relayed and peer messages: what they emit and what they drop.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>

#include "JsonParseApi.h"
#include "JsonParsePeerChannelSolo.h"
#include "JsonParsePeerClusterSolo.h"
#include "JsonParseRotaryEncoder.h"
#include "JsonParseWebCluster.h"
#include "PeerCommHandler.h"

// Feeds message texts to the parsers and page ids to the peer handler, and uses signal spies to
// see what comes out. A dropped message shows as a spy that stays empty, an accepted one as an
// emission whose arguments are then read. Some signals carry pointers; declaring these as
// metatypes lets a test take them back out of the recorded arguments. The spy keeps just the
// pointer, so such data is read while the parser that emitted it still exists.
Q_DECLARE_METATYPE(DisplaySlotConfig_t*)
Q_DECLARE_METATYPE(RotaryEncEvent_t*)

namespace {
// Meter counts from 1, so meter 15 is read from pTable[14]. At least one emission must have been
// recorded, which the callers assert first.
DisplaySlotConfig_t SlotOf(QSignalSpy& Spy, int Meter) {
    auto* pTable = Spy.last().at(1).value<DisplaySlotConfig_t*>();
    return pTable[Meter - 1];
}
}  // namespace

// The cluster "Over" would cover meters 15 to 17. It is dropped whole, not cut to 15 and 16, while
// "Front" before it is kept.
TEST(PresetLayout, AClusterPastMeterSixteenIsDroppedAlone) {
    cJsonParseWebCluster Parser;
    QSignalSpy Spy(&Parser, &cJsonParseWebCluster::sigNewChanConfig);
    Parser.Parse(R"({"MeterSet": {"1": {"Source": {"Channel": 5}, "Speaker": "Left"}},
        "Clusters": [{"Name": "Front", "FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false},
                     {"Name": "Over", "FirstMeter": 15, "NumberOfMeters": 3, "MuteOnPresetRecall": false}]})");
    ASSERT_EQ(Spy.count(), 1);
    EXPECT_EQ(Spy.last().at(0).toInt(), 16);
    EXPECT_EQ(SlotOf(Spy, 1).MeterNumber, 1);
    EXPECT_EQ(SlotOf(Spy, 1).SourceChannel, 5);
    EXPECT_STREQ(SlotOf(Spy, 1).SpeakerName, "Left");
    EXPECT_EQ(SlotOf(Spy, 2).SourceChannel, 5);  // no MeterSet entry: as the meter before
    // A meter number of 0 marks a slot that no cluster has taken.
    EXPECT_EQ(SlotOf(Spy, 15).MeterNumber, 0);
    EXPECT_EQ(SlotOf(Spy, 16).MeterNumber, 0);
}

// PhasePairs 2 has only bit 1 set, which stands for meters 3 and 4. A cluster starting at 3
// matches that pair and both its meters get the flag; one starting at 2 covers meters 2 and 3,
// straddles two pairs and gets none.
TEST(PresetLayout, PhaseFlagsOnlyForPairsStartingOnAnOddMeter) {
    const struct {
        int First;
        int PhaseFlag;
    } Cases[] = {{3, 1}, {2, 0}};
    for (const auto& C : Cases) {
        cJsonParseWebCluster Parser;
        QSignalSpy Spy(&Parser, &cJsonParseWebCluster::sigNewChanConfig);
        const QByteArray Text =
            "{\"MeterSet\": {}, \"PhasePairs\": 2, \"Clusters\": [{\"Name\": \"P\", \"FirstMeter\": " +
            QByteArray::number(C.First) + ", \"NumberOfMeters\": 2, \"MuteOnPresetRecall\": true}]}";
        Parser.Parse(Text.constData());
        ASSERT_EQ(Spy.count(), 1);
        EXPECT_EQ(SlotOf(Spy, C.First).PhaseFlag, C.PhaseFlag) << C.First;
        EXPECT_EQ(SlotOf(Spy, C.First + 1).PhaseFlag, C.PhaseFlag) << C.First;
    }
}

TEST(ApiMessages, BadMuteListsEmitNothing) {
    // Each of the seventeen entries is well formed, so only their number, one above sixteen, can
    // be the reason to drop the list.
    QByteArray Seventeen = "[";
    for (int i = 0; i < 17; ++i)
        Seventeen +=
            QByteArray(i ? "," : "") + "{\"cluster_name\": \"C" + QByteArray::number(i) + "\", \"mute\": 0}";
    Seventeen += "]";
    // In the second case the first entry is good, but one entry without a name drops the whole
    // list. The others are an object instead of an array, an empty array and text that does not
    // parse.
    const QByteArray Cases[] = {Seventeen, R"([{"cluster_name": "A", "mute": 0}, {"mute": 1}])", "{}", "[]",
                                "not json"};
    for (const QByteArray& Text : Cases) {
        cJsonParseApi Parser;
        QSignalSpy Spy(&Parser, &cJsonParseApi::sigSetMuteClusters);
        Parser.ParseMuteClusters(Text.constData());
        EXPECT_EQ(Spy.count(), 0) << Text.constData();
    }
}

TEST(ApiMessages, ASoloWithoutAClusterNameIsDropped) {
    cJsonParseApi Parser;
    QSignalSpy Spy(&Parser, &cJsonParseApi::sigSetSoloCluster);
    Parser.ParseSoloCluster(R"({"cluster": "A"})");
    Parser.ParseSoloCluster(R"({"cluster_name": 7})");
    // Counted before the good message is sent, so the wrong key and the number in place of a name
    // are both shown to emit nothing. The same parser must then still accept the good one.
    EXPECT_EQ(Spy.count(), 0);
    Parser.ParseSoloCluster(R"({"cluster_name": "A"})");
    EXPECT_EQ(Spy.count(), 1);
}

// Id is compared only where a signal is expected; the zeros in the other cases are fillers.
TEST(PeerMessages, SoloActionsNeedAnIdAndAFlag) {
    const struct {
        const char* pText;
        bool Emitted;
        int Id;
    } Cases[] = {{R"({"ClusterId": 3})", false, 0},
                 {R"({"ClusterId": -2, "ClusterSolo": true})", false, 0},
                 {R"({"ClusterId": 4, "ClusterSolo": true})", true, 4},
                 {"[1]", false, 0},
                 {"{", false, 0}};
    for (const auto& C : Cases) {
        cJsonParsePeerClusterSolo Parser;
        QSignalSpy Spy(&Parser, &cJsonParsePeerClusterSolo::sigUpdateClusterSolo);
        Parser.Parse(C.pText);
        ASSERT_EQ(Spy.count(), C.Emitted ? 1 : 0) << C.pText;
        if (C.Emitted) {
            EXPECT_EQ(Spy.at(0).at(0).toInt(), C.Id);
        }
    }
    cJsonParsePeerChannelSolo Channel;
    QSignalSpy Spy(&Channel, &cJsonParsePeerChannelSolo::sigUpdateChannelSolo);
    // Id 0 is valid and a false flag is still a flag, so this one is emitted; the negative id
    // after it is not.
    Channel.Parse(R"({"ChannelId": 0, "ChannelSolo": false})");
    Channel.Parse(R"({"ChannelId": -1, "ChannelSolo": true})");
    ASSERT_EQ(Spy.count(), 1);
    EXPECT_EQ(Spy.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(Spy.at(0).at(1).toBool());
}

// A message counts as an event if the count changed or the switch did. The numbers arrive as
// strings, and "abc" reads as 0, yet the press beside it still makes an event. A missing field
// drops the message even when the rest reports a turn or a press.
TEST(EncoderMessages, EventsAndCounts) {
    const struct {
        const char* pText;
        bool Emitted;
        int Change;
    } Cases[] = {
        {R"({"CountAbsolute":"5","CountChange":"0","SwitchAbsolute":"SwitchReleased","SwitchChange":"SwitchNoAction"})",
         false, 0},
        {R"({"CountAbsolute":"5","CountChange":"0","SwitchAbsolute":"SwitchPressed","SwitchChange":"SwitchPressed"})",
         true, 0},
        {R"({"CountAbsolute":"5","CountChange":"-3","SwitchAbsolute":"SwitchReleased","SwitchChange":"SwitchNoAction"})",
         true, -3},
        {R"({"CountAbsolute":"5","CountChange":"abc","SwitchAbsolute":"X","SwitchChange":"SwitchPressed"})",
         true, 0},
        {R"({"CountAbsolute":"5","CountChange":"1","SwitchAbsolute":"X"})", false, 0},
        {R"({"SwitchAbsolute":"X","SwitchChange":"SwitchPressed"})", false, 0},
    };
    for (const auto& C : Cases) {
        cJsonParseRotaryEncoder Parser;
        QSignalSpy Spy(&Parser, &cJsonParseRotaryEncoder::sigRotaryEncoderEvent);
        Parser.ParseRotaryEncodeData(C.pText);
        ASSERT_EQ(Spy.count(), C.Emitted ? 1 : 0) << C.pText;
        if (C.Emitted) {
            auto* pEvent = Spy.at(0).at(0).value<RotaryEncEvent_t*>();
            EXPECT_EQ(pEvent->CountChange, C.Change);
        }
    }
    cJsonParseRotaryEncoder Parser;
    QSignalSpy Spy(&Parser, &cJsonParseRotaryEncoder::sigRotaryEncoderEvent);
    Parser.ParseRotaryEncodeData(
        R"({"CountAbsolute":"1","CountChange":"0","SwitchAbsolute":"ABCDEFGHIJKLMNOPQRS","SwitchChange":"SwitchPressed"})");
    ASSERT_EQ(Spy.count(), 1);
    // Nineteen letters go in and the first fifteen, A to O, come out, followed by the terminating
    // null that this comparison needs.
    EXPECT_STREQ(Spy.at(0).at(0).value<RotaryEncEvent_t*>()->SwitchAbsolute, "ABCDEFGHIJKLMNO");
}

// Ids 1, 2 and 3 lead to pages 1, 2 and 5. The other ids tried, among them a negative one and the
// largest int, end on page 1.
TEST(PageRequests, EveryIdEndsOnAPageOfThisBoard) {
    cPeerCommHandler Handler;
    QSignalSpy Spy(&Handler, &cPeerCommHandler::sigSwitchPage);
    const struct {
        int Id;
        int Page;
    } Cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 5}, {7, 1}, {-1, 1}, {2147483647, 1}};
    for (const auto& C : Cases) {
        Handler.slotExitToPage(C.Id);
        ASSERT_FALSE(Spy.isEmpty());
        // One handler and one spy serve all cases, so the page is taken from the latest emission.
        EXPECT_EQ(Spy.last().at(0).toInt(), C.Page) << C.Id;
    }
}
