// The panels' JSON helpers, the page-switch parser and the loudness listener.
#include <czmq.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "FpJsonUtils.h"
#include "FpTestBench.h"
#include "JsonParseLoudnessData.h"
#include "JsonParsePageInfo.h"

namespace {

// Ends the capture a test began with CaptureStdout and returns its text. The flush comes first so
// that nothing printed is still waiting in the stdio buffer when the capture is read.
std::string Captured() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Holds one reference to a parsed document for the length of a scope. Text that does not parse
// leaves pRoot null, which json_decref accepts. Must not be copied: each copy would give up the
// same reference.
struct JsonDoc {
    explicit JsonDoc(const char* pText) : pRoot(json_loads(pText, 0, nullptr)) {}
    ~JsonDoc() { json_decref(pRoot); }
    json_t* pRoot;
};

// 4294967297 is 2^32 + 1, so its low 32 bits read 1; 2147483648 is 2^31, which sets the sign bit
// and reads -2147483648. Text, a real and a missing member all give 0, so a caller can't tell them
// from a stored 0.
TEST(JsonHelpers, IntegersKeepTheirLow32BitsSignExtended) {
    struct Case {
        const char* pText;
        // Wider than 32 bits, so that a result that kept the high bits or lost its sign does not
        // compare equal.
        int64_t Expected;
    } Cases[] = {
        {"{\"v\": 7}", 7},
        {"{\"v\": -7}", -7},
        {"{\"v\": 4294967297}", 1},
        {"{\"v\": 2147483648}", -2147483648LL},
        {"{\"v\": \"12\"}", 0},
        {"{\"v\": 1.5}", 0},
        {"{}", 0},
    };
    for (const Case& C : Cases) {
        JsonDoc Doc(C.pText);
        EXPECT_EQ(JsonGetInt("v", Doc.pRoot), C.Expected) << C.pText;
    }
    EXPECT_EQ(JsonGetInt(nullptr, nullptr), 0);
}

// The decimal point decides: 3.0 parses as a real and is read, while 3 parses as an integer and
// gives 0.0, like text or a missing member.
TEST(JsonHelpers, RealsOnlyFromRealNumbers) {
    struct Case {
        const char* pText;
        double Expected;
    } Cases[] = {{"{\"v\": 3.5}", 3.5},
                 {"{\"v\": -0.25}", -0.25},
                 {"{\"v\": 3.0}", 3.0},
                 // An integer is not read as a real.
                 {"{\"v\": 3}", 0.0},
                 {"{\"v\": -23}", 0.0},
                 {"{\"v\": \"3\"}", 0.0},
                 {"{}", 0.0}};
    for (const Case& C : Cases) {
        JsonDoc Doc(C.pText);
        EXPECT_DOUBLE_EQ(JsonGetReal("v", Doc.pRoot), C.Expected) << C.pText;
    }
}

// A member of another type gives null, not a conversion: the number under "n" is no string, and
// the object under "o" is no array. A null key or a null object gives null too.
TEST(JsonHelpers, MembersByType) {
    JsonDoc Doc("{\"s\": \"text\", \"a\": [1], \"o\": {\"x\": 1}, \"n\": 5}");
    EXPECT_STREQ(JsonGetString("s", Doc.pRoot), "text");
    EXPECT_EQ(JsonGetString("n", Doc.pRoot), nullptr);
    EXPECT_TRUE(json_is_array(JsonGetArray("a", Doc.pRoot)));
    EXPECT_EQ(JsonGetArray("o", Doc.pRoot), nullptr);
    EXPECT_TRUE(json_is_object(JsonGetObject("o", Doc.pRoot)));
    EXPECT_EQ(JsonGetObject(nullptr, Doc.pRoot), nullptr);
    EXPECT_EQ(JsonGetObject("s", nullptr), nullptr);
    // An array has no named members, and "0" is not taken for an index into it.
    JsonDoc Array("[1, 2]");
    EXPECT_EQ(JsonGetObject("0", Array.pRoot), nullptr);
}

// The two checked readers pass their results in opposite ways: JsonGetBooleanOrError returns the
// value and sets the flag, JsonGetBooleanAndError returns the flag and sets the value. The flag
// marks only an absent member; "s", which is there but holds text, reads as false without it.
TEST(JsonHelpers, Booleans) {
    JsonDoc Doc("{\"t\": true, \"f\": false, \"s\": \"true\"}");
    struct Case {
        const char* pKey;
        bool bOr;
        bool bMissing;
        bool bAndReturn;
        bool bAndValue;
    } Cases[] = {
        {"t", true, false, false, true},
        {"f", false, false, false, false},
        {"s", false, false, false, false},
        {"none", false, true, true, false},
    };
    for (const Case& C : Cases) {
        // Starts as the opposite of what is expected, so that a call which leaves the flag
        // unwritten fails. The value below is set up in the same way.
        bool bMissing = !C.bMissing;
        EXPECT_EQ(JsonGetBooleanOrError(C.pKey, Doc.pRoot, &bMissing), C.bOr) << C.pKey;
        EXPECT_EQ(bMissing, C.bMissing) << C.pKey;
        bool bValue = !C.bAndValue;
        EXPECT_EQ(JsonGetBooleanAndError(C.pKey, Doc.pRoot, &bValue), C.bAndReturn) << C.pKey;
        EXPECT_EQ(bValue, C.bAndValue) << C.pKey;
        EXPECT_EQ(JsonGetBoolean(C.pKey, Doc.pRoot), C.bOr) << C.pKey;
    }
}

// The text has six characters, counting the blank after the colon, so the byte reported is 6, the
// point where the input runs out.
TEST(JsonHelpers, UnparsableTextIsReported) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(JsonConvertStringToObject("{\"a\": "), nullptr);
    std::string Out = Captured();
    EXPECT_NE(Out.find("JUTL_ERROR: (string) "), std::string::npos);
    EXPECT_NE(Out.find("JUTL_ERROR: (source) "), std::string::npos);
    EXPECT_NE(Out.find("JUTL_ERROR: (byte  ) 6 \n"), std::string::npos);
}

// Compares the whole output: a null text takes the same three-line report as a syntax error, with
// position 0.
TEST(JsonHelpers, ANullTextIsReportedLikeAnyOther) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(JsonConvertStringToObject(nullptr), nullptr);
    const std::string Out = Captured();
    EXPECT_EQ(Out,
              "JUTL_ERROR: (string) wrong arguments \n"
              "JUTL_ERROR: (source) <string> \n"
              "JUTL_ERROR: (byte  ) 0 \n");
}

TEST(PageInfo, EveryPageIdFromZeroUpSwitchesThePage) {
    struct Case {
        const char* pText;
        int iExpected;         // -1: nothing emitted
        const char* pMessage;  // the whole output, or null for none
    } Cases[] = {
        {"{\"PageId\": 0}", 0, nullptr},
        {"{\"PageId\": 7}", 7, nullptr},
        {"{\"PageId\": 3} trailing", 3, nullptr},
        // No integer "PageId": page 0.
        {"{}", 0, nullptr},
        {"{\"PageId\": \"3\"}", 0, nullptr},
        {"{\"PageId\": 2.5}", 0, nullptr},
        {"{\"PageId\": null}", 0, nullptr},
        // The low 32 bits, sign-extended.
        {"{\"PageId\": 4294967299}", 3, nullptr},
        {"{\"PageId\": 2147483647}", 2147483647, nullptr},
        {"{\"PageId\": 2147483648}", -1, "ZQT ERROR : Page ID not found.\n"},
        {"{\"PageId\": -1}", -1, "ZQT ERROR : Page ID not found.\n"},
        // Another value has no members: reported, then page 0.
        {"[1]", 0, "ZQT ERROR : Page Info is not a JSON Object\n"},
        {"[{\"PageId\": 3}]", 0, "ZQT ERROR : Page Info is not a JSON Object\n"},
    };
    for (const Case& C : Cases) {
        cJsonParsePageInfo Parser;
        // Records every emission, so the comparison below catches a second signal as well as a
        // wrong page. Parser and list are new for each row.
        std::vector<int> Pages;
        QObject::connect(&Parser, &cJsonParsePageInfo::sigSwitchPageModule,
                         [&](int i) { Pages.push_back(i); });
        testing::internal::CaptureStdout();
        Parser.ParsePageInfo(C.pText);
        std::string Out = Captured();
        // An expected -1 turns into an empty list, since a negative id must emit nothing:
        // 2147483648 reads as -2147483648 and is refused, while 4294967299 is 2^32 + 3 and
        // switches to page 3.
        EXPECT_EQ(Pages, C.iExpected >= 0 ? std::vector<int>{C.iExpected} : std::vector<int>{}) << C.pText;
        EXPECT_EQ(Out, C.pMessage ? C.pMessage : "") << C.pText;
    }
}

// Unlike valid JSON of the wrong type, which still leads to page 0, text that gives no document at
// all emits no signal.
TEST(PageInfo, UnparsableTextIsReportedAndDropped) {
    // The cast gives both elements the type const char*; a bare nullptr would leave the list
    // without a common type.
    for (const char* pText : {"not json", static_cast<const char*>(nullptr)}) {
        cJsonParsePageInfo Parser;
        int Emitted = 0;
        QObject::connect(&Parser, &cJsonParsePageInfo::sigSwitchPageModule, [&](int) { ++Emitted; });
        testing::internal::CaptureStdout();
        Parser.ParsePageInfo(pText);
        std::string Out = Captured();
        const char* pName = pText ? pText : "(null)";
        EXPECT_EQ(0, Emitted) << pName;
        // Both lines must appear together and in this order, but other output may stand around
        // them.
        EXPECT_NE(
            Out.find("ZQT ERROR : Page Info is not a JSON Object\nZQT ERROR : Page Info object is null.\n"),
            std::string::npos)
            << pName << ": " << Out;
    }
}

// Builds a topic frame followed by one frame for each value, two bytes with the low byte first:
// -230 is 0xff1a and goes out as 1a ff. BadFrame counts values from 0, without the topic, and that
// frame gets one byte; the default lies beyond the lists used here. The caller destroys the
// message.
zmsg_t* LoudnessMessage(const std::vector<int>& Values, size_t BadFrame = 99) {
    zmsg_t* pMessage = zmsg_new();
    zmsg_addstr(pMessage, "LoudnessData");
    for (size_t i = 0; i < Values.size(); ++i) {
        uint8_t Bytes[2] = {static_cast<uint8_t>(Values[i] & 0xff),
                            static_cast<uint8_t>((Values[i] >> 8) & 0xff)};
        zmsg_addmem(pMessage, Bytes, i == BadFrame ? 1 : 2);
    }
    return pMessage;
}

TEST(LoudnessData, FramesFillTheRecordWithPeaksExchanged) {
    FpTest::UseBuild(eFpBuildMenu);
    cJsonParseLoudnessData Listener;
    std::vector<LoudnessRawData_t> Got;
    // Copies the record, because the signal hands over only a pointer.
    QObject::connect(&Listener, &cJsonParseLoudnessData::sigNewLoudnessData,
                     [&](LoudnessRawData_t* p) { Got.push_back(*p); });
    zmsg_t* pGood = LoudnessMessage({-230, -200, -210, -235, 45, -240, -100, -50});
    Listener.sltNewMessage(pGood);
    // The slot leaves the message with its caller, so the test destroys it.
    zmsg_destroy(&pGood);
    ASSERT_EQ(Got.size(), 1u);
    const LoudnessRawData_t& D = Got[0];
    // Values fill the record in frame order except the last two: the seventh, -100, becomes
    // PeakMax and the eighth, -50, becomes Peak.
    EXPECT_EQ(std::vector<int>({D.MomentaryMax, D.Momentary, D.ShortTerm, D.Integrated, D.Range, D.Programme,
                                D.Peak, D.PeakMax}),
              std::vector<int>({-230, -200, -210, -235, 45, -240, -50, -100}));

    // Dropped without a word: a missing frame, a short frame, no message.
    testing::internal::CaptureStdout();
    zmsg_t* pShort = LoudnessMessage({1, 2, 3, 4, 5, 6, 7});
    zmsg_t* pTiny = LoudnessMessage({1, 2, 3, 4, 5, 6, 7, 8}, 4);
    Listener.sltNewMessage(pShort);
    Listener.sltNewMessage(pTiny);
    Listener.sltNewMessage(nullptr);
    zmsg_destroy(&pShort);
    zmsg_destroy(&pTiny);
    EXPECT_EQ(Captured(), "");
    EXPECT_EQ(Got.size(), 1u);
    // Both bad messages carry 5 as their fifth value, so 45 shows that neither overwrote the
    // stored range, even in part.
    EXPECT_EQ(Listener.Data().Range, 45);
}

TEST(LoudnessData, ListenerTakesReadingsFromPort4454) {
    FpTest::UseBuild(eFpBuildMenu);
    FpTest::PeerPublisher Peer(4454);
    // The listener is given only a host, so the peer must hold this very port; with any other the
    // test could not receive anything.
    if (Peer.Port() != 4454) GTEST_SKIP() << "port 4454 is in use on this host";
    cJsonParseLoudnessData Listener;
    std::vector<LoudnessRawData_t> Got;
    QObject::connect(&Listener, &cJsonParseLoudnessData::sigNewLoudnessData,
                     [&](LoudnessRawData_t* p) { Got.push_back(*p); });
    Listener.SetupAndRun("127.0.0.1");
    ASSERT_TRUE(Listener.IsPolling());
    // A publisher drops what nobody has subscribed to, so sending has to wait for the
    // subscription.
    ASSERT_TRUE(Peer.WaitForSubscription("LoudnessData"));
    QList<QByteArray> Frames = {"LoudnessData"};
    // Frame i holds the bytes i and 0, which is the value i with the low byte first.
    for (int i = 1; i <= 8; ++i) Frames.append(QByteArray(1, static_cast<char>(i)) + QByteArray(1, '\0'));
    Peer.SendFrames(Frames);
    ASSERT_TRUE(FpTest::PumpUntil([&] { return !Got.empty(); }));
    EXPECT_EQ(Got[0].MomentaryMax, 1);
    EXPECT_EQ(Got[0].Programme, 6);
    EXPECT_EQ(Got[0].Peak, 8);
    EXPECT_EQ(Got[0].PeakMax, 7);
}

}  // namespace
