// Readers facing hostile input: diagnostics quote a bounded prefix and repeat
// only when the input changes, and only the exact topic frame is taken.
#include <czmq.h>

#include <string>
#include <vector>

#include "ExternalGpio.h"
#include "FpgaLoudness.h"
#include "FpgaMatrix.h"
#include "FpgaMeters.h"
#include "FpgaPhase.h"
#include "Loudness.h"
#include "MainCzmq.h"
#include "MeterStates.h"
#include "ParseAudioOptions.h"
#include "ParseLoudnessReq.h"
#include "ParseRef.h"
#include "ParseSpeaker.h"
#include "ParseVolume.h"
#include "PresetParser.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

using Reader = int (*)(zloop_t*, zsock_t*, void*);

// A connected socket pair stands in for the outside publisher: tests send frames into pOut, and
// the reader under test takes them from pIn just as it would in the event loop. What it printed
// comes back as a string.
class OutsideInput : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        Captured([&] { ASSERT_FALSE(InitDevices()); });
        ParsePresetInit();
        ParseLoudnessReqInit();
        // An inproc name can be bound only once at a time, so each SetUp in the process gets a
        // number of its own. The @ prefix binds and > connects.
        static int Count = 0;
        const std::string Endpoint = "inproc://rackd-outside-" + std::to_string(++Count);
        pIn = zsock_new_pair(("@" + Endpoint).c_str());
        pOut = zsock_new_pair((">" + Endpoint).c_str());
        ASSERT_NE(nullptr, pIn);
        ASSERT_NE(nullptr, pOut);
    }
    // The sockets go first, then the singletons that InitDevices and the readers may have created,
    // and the board last.
    void TearDown() override {
        zsock_destroy(&pOut);
        zsock_destroy(&pIn);
        cLoudness::DeleteInstance();
        cFpgaLoudness::DeleteInstance();
        cFpgaMeters::DeleteInstance();
        cFpgaPhase::DeleteInstance();
        cMeterStates::DeleteInstance();
        BoardFixture::TearDown();
    }
    // Frames as given (NULs included); what the reader printed.
    std::string Deliver(Reader R, const std::vector<std::string>& Frames) {
        return Captured([&] {
            zmsg_t* pMsg = zmsg_new();
            // The size is passed along, so a NUL inside a frame is sent like any other byte. A
            // call for C strings would end the frame there.
            for (const std::string& F : Frames) zmsg_addmem(pMsg, F.data(), F.size());
            // Sending hands the message over to the socket, so it is not destroyed here.
            ASSERT_EQ(0, zmsg_send(&pMsg, pOut));
            zpoller_t* pPoller = zpoller_new(pIn, nullptr);
            // Waiting up to 5 s makes sure that the message has arrived; the reader would
            // otherwise block on an empty socket.
            ASSERT_EQ(pIn, zpoller_wait(pPoller, 5000));
            zpoller_destroy(&pPoller);
            // Called directly in place of the event loop, so the loop and the argument are null.
            R(nullptr, pIn, nullptr);
        });
    }
    zsock_t* pIn = nullptr;
    zsock_t* pOut = nullptr;
};

// Built when a case runs, not when the test program starts: each test runs in
// a process of its own, and every start would build all of them.
const std::string& TenMegabytes() {
    static const std::string Text(10 * 1024 * 1024, 'x');
    return Text;
}

std::string ManyElements(const char* pOpen, const char* pElement, const char* pClose, int Count) {
    std::string Text = pOpen;
    // The comma goes before every element but the first, so the text stays valid JSON: a count of
    // 3 gives "300,300,300" between the brackets.
    for (int i = 0; i < Count; i++) Text += std::string(i ? "," : "") + pElement;
    return Text + pClose;
}

// Keys k0, k1 and so on are all different, so the parser can't merge them and has to deal with
// each one.
std::string ManyKeys(int Count) {
    std::string Text = "{";
    for (int i = 0; i < Count; i++)
        Text += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\": \"Shut\"";
    return Text + "}";
}

struct HostileCase {
    const char* pName;
    Reader R;
    // A plain function pointer, so the table holds no text and the frames are built only when the
    // case runs.
    std::vector<std::string> (*Frames)();
};

class Hostile : public OutsideInput, public ::testing::WithParamInterface<HostileCase> {};

// The limits hold whatever the size of the input: neither a 10 MB value quoted in full nor one
// message for each of 100000 elements would stay within them. The failure text is cut as well, so
// that a failing test doesn't print it all.
TEST_P(Hostile, DiagnosticsStayShort) {
    const std::string Out = Deliver(GetParam().R, GetParam().Frames());
    EXPECT_LT(Out.size(), 1500u) << Out.substr(0, 1500);
    EXPECT_LE(CountOf(Out, "\n"), 20u) << Out.substr(0, 1500);
}

// The cases cover text that isn't JSON, valid JSON with one huge value, lists and objects with
// very many entries, and topics that are far too long, spread over the different readers.
INSTANTIATE_TEST_SUITE_P(
    Table, Hostile,
    ::testing::Values(
        HostileCase{"InvalidPreset", PreparseWebMessage,
                    []() -> std::vector<std::string> {
                        return {"PresetConfiguration", TenMegabytes()};
                    }},
        HostileCase{"PresetWithHugeInputType", PreparseWebMessage,
                    []() -> std::vector<std::string> {
                        return {"PresetConfiguration",
                                R"({"MeterSet": {"1": {"Source": {"Type": ")" + TenMegabytes() + R"("}}}})"};
                    }},
        HostileCase{"InvalidLoudnessRequest", PreparseWebMessage,
                    []() -> std::vector<std::string> {
                        return {"LoudnessCmd", TenMegabytes()};
                    }},
        HostileCase{"HugeLoudnessCommand", PreparseWebMessage,
                    []() -> std::vector<std::string> {
                        return {"LoudnessCmd", R"({"Command": ")" + TenMegabytes() + R"("})"};
                    }},
        HostileCase{"VolumeNotJson", ParseVolumeCallback,
                    []() -> std::vector<std::string> {
                        return {"FpVolume", TenMegabytes()};
                    }},
        HostileCase{"VolumeOfManyPots", ParseVolumeCallback,
                    []() -> std::vector<std::string> {
                        return {"FpVolume", ManyElements(R"({"VolumePots": [)", "300", "]}", 100000)};
                    }},
        HostileCase{"AudioOptionsHuge", ParseDisplayControlAudioOptionsMessage,
                    []() -> std::vector<std::string> {
                        return {"AudioOptions", R"({"Mono": {"Type": ")" + TenMegabytes() + R"("}})"};
                    }},
        HostileCase{"AesTermValue", HwmCommandCallback,
                    []() -> std::vector<std::string> {
                        return {"AesTerm", R"({"AesTerm0": ")" + TenMegabytes() + R"("})"};
                    }},
        HostileCase{"AsrcCommand", HwmCommandCallback,
                    []() -> std::vector<std::string> {
                        return {"ASRC", TenMegabytes()};
                    }},
        HostileCase{"HwTopic", HwmCommandCallback,
                    []() -> std::vector<std::string> {
                        return {"AesTerm" + TenMegabytes(), "{}"};
                    }},
        HostileCase{"GpoOfManyKeys", ParseGpoCmds,
                    []() -> std::vector<std::string> {
                        return {"GpoCommand", ManyKeys(100000)};
                    }},
        HostileCase{"GpoTopic", ParseGpoCmds,
                    []() -> std::vector<std::string> {
                        return {"GpoCommand" + TenMegabytes(), "{}"};
                    }}),
    [](const ::testing::TestParamInfo<HostileCase>& Info) { return std::string(Info.param.pName); });

// The second delivery of the same text prints nothing at all. Only the latest input is compared,
// so after a different one the first text counts as a change and is reported again.
TEST_F(OutsideInput, SameBadPresetIsReportedOncePerChange) {
    const std::vector<std::string> Bad = {"PresetConfiguration", "{broken"};
    const std::vector<std::string> Other = {"PresetConfiguration", "{other"};
    EXPECT_NE(std::string::npos, Deliver(PreparseWebMessage, Bad).find("could not be parsed"));
    EXPECT_EQ("", Deliver(PreparseWebMessage, Bad));
    EXPECT_NE(std::string::npos, Deliver(PreparseWebMessage, Other).find("{other"));
    EXPECT_NE(std::string::npos, Deliver(PreparseWebMessage, Bad).find("{broken"));
}

// A subscription passes every topic it prefixes, and a NUL would cut a topic
// short: none of these may be taken for the reader's topic.
bool RefLevelWritten() {
    // Looks for a segment on this SPI device that starts with 0x6A. The size is tested before the
    // first byte is read, since a segment may be empty.
    for (const Sim::JournalEntry& E : Sim::Board::Instance().GetJournal().For("/dev/spidev2.0"))
        if (E.Kind == Sim::XferKind::SpiSegment && E.Tx.size() >= 2 && E.Tx[0] == 0x6A) return true;
    return false;
}

bool MeterOneFromAnalog() {
    // Starting from SIT_UNKNOWN makes the check fail if the call leaves the type as it is.
    SysInputTypes_e Type = SIT_UNKNOWN;
    uint8_t Channel = 0;
    cFpgaMatrix::GetInstance()->GetInputTypeAndChannel(0, &Type, &Channel);
    // The preset says channel 5 and meter 1; in the matrix these are channel 4 and index 0, both
    // counted from 0.
    return Type == SIT_ANALOG && Channel == 4;
}

struct TopicCase {
    const char* pName;
    Reader R;
    // A std::string and not a char pointer, because two of the topics contain a NUL.
    std::string Topic;
    bool Taken;
};

// Both payloads are valid, so if nothing happens it is the topic that was refused and not the
// content.
const char* const REF_LEVELS = R"({"ReferenceLevel": {"Analog": 4, "Digital": -10}})";
const char* const ANALOG_PRESET = R"({"MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 5}}}})";

class TopicFrame : public OutsideInput, public ::testing::WithParamInterface<TopicCase> {};

TEST_P(TopicFrame, OnlyTheExactTopicIsTaken) {
    const TopicCase& C = GetParam();
    // Reference levels may already have been written during start-up; without clearing, those
    // writes would pass for an effect of the delivery.
    Sim::Board::Instance().GetJournal().Clear();
    // The reader decides both which payload is sent and which effect is looked for.
    const bool IsRef = C.R == PreparseRefMessage;
    Deliver(C.R, {C.Topic, IsRef ? REF_LEVELS : ANALOG_PRESET});
    EXPECT_EQ(C.Taken, IsRef ? RefLevelWritten() : MeterOneFromAnalog());
}

// The length is given for the topics with a NUL, as the constructor would otherwise stop there and
// yield the exact topic: 15 characters, the NUL and "junk" make 20, and 19 plus the NUL and "x"
// make 21.
INSTANTIATE_TEST_SUITE_P(
    Table, TopicFrame,
    ::testing::Values(TopicCase{"HwConfiguration", PreparseRefMessage, "HwConfiguration", true},
                      TopicCase{"LongerHwConfiguration", PreparseRefMessage, "HwConfigurationXYZ", false},
                      TopicCase{"HwConfigurationWithNul", PreparseRefMessage,
                                std::string("HwConfiguration\0junk", 20), false},
                      TopicCase{"Preset", PreparseWebMessage, "PresetConfiguration", true},
                      TopicCase{"PresetWithNul", PreparseWebMessage,
                                std::string("PresetConfiguration\0x", 21), false}),
    [](const ::testing::TestParamInfo<TopicCase>& Info) { return std::string(Info.param.pName); });

}  // namespace
}  // namespace rackdtest
