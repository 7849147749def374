// The versions message (revision texts, the publication rule, the start-up
// collection) and the vitals message.
#include <gtest/gtest.h>

#include "Devices.h"
#include "Fans.h"
#include "FpgaMisc.h"
#include "JsonPubVersions.h"
#include "PublishVitals.h"
#include "RackdTestSupport.h"
#include "SfpManager.h"
#include "VersionTexts.h"
#include "VersionsFp.h"
#include "VersionsOther.h"

namespace rackdtest {
namespace {

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than End. The tests compare endings so that they do not depend on how the front of a text is
// laid out.
bool EndsWith(const std::string& Text, const std::string& End) {
    return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

TEST(VersionTexts, MainBoardAndAdapterRevisions) {
    struct Case {
        uint8_t Major, Minor;
        const char* pEnd;
    };
    // The minor number counts as well as the major one: 4.3 and 4.5 have their own revisions,
    // while 4.2 matches no row and is printed as two hex digits each, "0x04.02". Keep the
    // unmatched rows when a revision is added, since they pin the fallback text.
    const Case Cases[] = {{4, 5, " Rev. E0-E1"},       {3, 0, " Rev. A"},           {4, 3, " Rev. C0-C5"},
                          {4, 2, "Unknown (0x04.02)"}, {5, 0, "Unknown (0x05.00)"}, {0x24, 0x11, " Rev. B"}};
    for (const Case& C : Cases) {
        char Text[VERSION_TEXT_SIZE];
        MainBoardVersionText(C.Major, C.Minor, Text);
        EXPECT_TRUE(EndsWith(Text, C.pEnd)) << Text;
    }
    struct AoipCase {
        uint8_t Type, Version;
        const char* pEnd;
    };
    // Type 254 is the marker for an absent adapter and has its own text. The neighbouring value
    // 255 is an ordinary unknown type and falls back to hex, "0xff.00".
    const AoipCase AoipCases[] = {{1, 3, " Rev. C0-C2"},   {1, 2, "Unknown (0x01.02)"},
                                  {0, 0, " Rev. A"},       {0, 1, "Unknown (0x00.01)"},
                                  {254, 0, "Not Present"}, {255, 0, "Unknown (0xff.00)"}};
    for (const AoipCase& C : AoipCases) {
        char Text[VERSION_TEXT_SIZE];
        AoipAdapterVersionText(C.Type, C.Version, Text);
        EXPECT_TRUE(EndsWith(Text, C.pEnd)) << Text;
    }
}

TEST(VersionTexts, EveryFrontPanelRowCanMatch) {
    struct Case {
        int (*Fn)(uint8_t, uint8_t, char*);
        uint8_t Major, Minor;
        int Int;
        const char* pEnd;
    };
    // The returned number is normally major times 256 plus minor, so 2.1 gives 0x201. The row 9.5
    // is the exception: the 2 RU function reports it as 0x101 with the text of 1.1. The 1 RU text
    // for 2.1 must end in the bare word "Unknown", without the number that 3.0 gets.
    const Case Graphics[] = {
        {Graphics1RuText, 2, 0, 0x200, " Rev. B0-2"},        {Graphics1RuText, 2, 1, 0x201, "Unknown"},
        {Graphics1RuText, 3, 0, 0x300, "Unknown (0x03.00)"}, {Graphics2RuText, 0, 0, 0, " Rev. A"},
        {Graphics2RuText, 1, 1, 0x101, " Rev. B0-C1"},       {Graphics2RuText, 9, 5, 0x101, " Rev. B0-C1"},
        {Graphics2RuText, 2, 1, 0x201, "Unknown (0x02.01)"},
    };
    for (const Case& C : Graphics) {
        char Text[VERSION_TEXT_SIZE];
        EXPECT_EQ(C.Int, C.Fn(C.Major, C.Minor, Text));
        EXPECT_TRUE(EndsWith(Text, C.pEnd)) << Text;
    }
    struct LcdCase {
        int (*Fn)(uint8_t, char*);
        uint8_t Lcd;
        int Int;
        const char* pEnd;
    };
    // The returned number need not be the code passed in: on 1 RU, code 5 comes back as 1 with the
    // text of Rev. B. On 2 RU, code 6 keeps its own number and text.
    const LcdCase Lcds[] = {
        {Lcd1RuText, 0, 0, " Rev. A"},
        {Lcd1RuText, 5, 1, " Rev. B"},
        {Lcd1RuText, 2, 2, "Unknown (0x02)"},
        {Lcd2RuText, 0, 0, "Rev. A (Dawar / Solomon)"},
        {Lcd2RuText, 1, 1, "Rev. B (Densitron / Focaltech)"},
        {Lcd2RuText, 6, 6, "Rev. B (Dawar / Densitron)"},
        {Lcd2RuText, 2, 2, "Unknown (0x02)"},
        {Lcd2RuText, 0x0E, 0x0E, "Unknown (0x0e)"},
    };
    for (const LcdCase& C : Lcds) {
        char Text[VERSION_TEXT_SIZE];
        EXPECT_EQ(C.Int, C.Fn(C.Lcd, Text));
        // The cast makes the stream print a number; a uint8_t would be written as a character.
        EXPECT_TRUE(EndsWith(Text, C.pEnd)) << Text << " for " << int(C.Lcd);
    }
}

// Gives each test a fresh publisher singleton wired to a private PUB/SUB socket pair, so the tests
// count what really goes out on the wire.
class VersionsPublish : public ::testing::Test {
protected:
    void SetUp() override {
        // The static counter outlives the single fixture objects, so each test binds an endpoint
        // name of its own and cannot meet a socket of the test before.
        static int Serial = 0;
        const std::string Endpoint = "inproc://versions-test-" + std::to_string(++Serial);
        Pub = zsock_new(ZMQ_PUB);
        ASSERT_EQ(0, zsock_bind(Pub, "%s", Endpoint.c_str()));
        // The subscriber takes only messages that start with "Versions". It has to exist before
        // the first Publish, because a PUB socket drops what nobody has subscribed to.
        Sub = zsock_new_sub(Endpoint.c_str(), "Versions");
        ASSERT_NE(nullptr, Sub);
        pV = cJsonPubVersions::GetInstance();
        pV->SetSocketIpc(Pub);
    }
    void TearDown() override {
        // The singleton holds the socket given to it in SetUp, so it goes first and the sockets
        // after it.
        cJsonPubVersions::DeleteInstance();
        zsock_destroy(&Sub);
        zsock_destroy(&Pub);
    }
    // Each Publish call stands for one second of the running program, so no real time passes. The
    // result holds the messages that arrived, with the JSON text as the second member of each
    // pair.
    std::vector<std::pair<std::string, std::string>> Seconds(int Count, teSystemStatus Status) {
        for (int i = 0; i < Count; i++) pV->Publish(Status);
        return DrainTopicText(Sub);
    }
    zsock_t* Pub = nullptr;
    zsock_t* Sub = nullptr;
    cJsonPubVersions* pV = nullptr;
};

TEST_F(VersionsPublish, WhileOkEachChangeGoesOutTenTimes) {
    // The values are positional and come back in the checks below: 4 and 5 as 0x405, 6 as the LCD
    // adapter number, 0xA3 and 0x52 as "A3.52", and 254 with 0 as 0xFE00, which is the absent
    // adapter.
    const JPV_Versions_s Main = {4, 5, false, 1, 1, 6, 0xA3, 0x52, 254, 0, HWM_VERSION};
    Captured([&] { pV->MainSet(&Main); });
    // The first call only makes the dump.
    EXPECT_EQ(10u, Seconds(15, SS_OK).size());
    EXPECT_EQ(0u, Seconds(5, SS_OK).size());
    SfpInfo_s Info;
    ClearSfpInfo(&Info, "MADI");
    Info.Present = true;
    pV->SetNewSfpData(&Info);
    // A changed record starts a new run of ten; twelve calls are enough to show that it also stops
    // there.
    const auto Sent = Seconds(12, SS_OK);
    ASSERT_EQ(10u, Sent.size());
    // One message is enough for all the checks, because a change to the MADI record sends the
    // whole document, including the values set by MainSet.
    JsonPtr Doc = ParseJson(Sent.back().second);
    EXPECT_TRUE(json_is_true(json_object_get(json_object_get(Doc.get(), "MADI"), "Present")));
    EXPECT_STREQ("2 RU",
                 json_string_value(json_object_get(json_object_get(Doc.get(), "Front Panel"), "FpHeight")));
    EXPECT_EQ(0xFE00, json_integer_value(json_object_get(json_object_get(Doc.get(), "AOIP"), "VersionInt")));
    EXPECT_STREQ("Not Present",
                 json_string_value(json_object_get(json_object_get(Doc.get(), "AOIP"), "aoipcard")));
    EXPECT_EQ(0x405,
              json_integer_value(json_object_get(json_object_get(Doc.get(), "Motherboard"), "VersionInt")));
    EXPECT_STREQ("A3.52",
                 json_string_value(json_object_get(json_object_get(Doc.get(), "FPGA"), "VersionString")));
    EXPECT_EQ(6,
              json_integer_value(json_object_get(
                  json_object_get(json_object_get(Doc.get(), "Front Panel"), "LCD Adapter"), "VersionInt")));
}

TEST_F(VersionsPublish, WhileNotOkEverySecondWithANewCountThatWraps) {
    const JPV_Versions_s Main = {3, 0, true, 2, 0, 1, 1, 2, 1, 3, HWM_VERSION};
    Captured([&] { pV->MainSet(&Main); });
    // Starting close to the top makes the wrap visible within six calls: 253 for the dump, then
    // 254, 255, 0, 1 and 2 in the five messages.
    pV->ChangeCount = 252;
    const auto Sent = Seconds(6, SS_ERR);
    ASSERT_EQ(5u, Sent.size());
    std::vector<int> Counts;
    for (const auto& M : Sent) {
        JsonPtr Doc = ParseJson(M.second);
        Counts.push_back(static_cast<int>(json_integer_value(json_object_get(Doc.get(), "ChangeCount"))));
    }
    // The first second only makes the dump (253).
    EXPECT_EQ((std::vector<int>{254, 255, 0, 1, 2}), Counts);
}

TEST_F(VersionsPublish, EmptyCageRecordHasOnlyItsThreeFlags) {
    SfpInfo_s Info;
    ClearSfpInfo(&Info, "SDI 2");
    SetNotPresent(&Info);
    Info.Hw.SwDefined = false;
    pV->SetNewSfpData(&Info);
    // The record is in the document as soon as SetNewSfpData returns, without a Publish. The
    // pointer is borrowed from the document, so it is not wrapped in a JsonPtr, which would
    // release it.
    const json_t* pCage = json_object_get(pV->Document(), "SDI 2");
    ASSERT_NE(nullptr, pCage);
    EXPECT_EQ(3u, json_object_size(pCage));
    EXPECT_TRUE(json_is_false(json_object_get(pCage, "Present")));
}

class StartUpVersions : public BoardFixture {
protected:
    void TearDown() override {
        // InitDevices fills the versions singleton, so it is dropped here to keep one test's
        // document out of the next, and before the board goes away.
        cJsonPubVersions::DeleteInstance();
        BoardFixture::TearDown();
    }
};

TEST_F(StartUpVersions, DeviceStartPrintsTheVersionLinesAndFillsTheDocument) {
    // InitDevices returns false on success. The version lines are searched for one by one in the
    // captured output, so their order and the text between them are free.
    std::string Out = Captured([&] { EXPECT_FALSE(InitDevices()); });
    for (const char* pLine :
         {"Version   : HWM Version - v3.8-39", "Version   : Motherboard - ", "Version   : AOIP Adapter - ",
          "Version   :  Rack Height - 2 RU", "Version   : Zmq     - ", "Version   : Jannson - "})
        EXPECT_NE(std::string::npos, Out.find(pLine)) << pLine << "\n" << Out;
    // This pointer is taken once and used again after the ticks below, so the test relies on the
    // document being updated in place and not replaced.
    const json_t* pDoc = cJsonPubVersions::GetInstance()->Document();
    EXPECT_STREQ("v3.8-39",
                 json_string_value(json_object_get(json_object_get(pDoc, "rackd"), "VersionString")));
    EXPECT_STREQ("A3.52", json_string_value(json_object_get(json_object_get(pDoc, "FPGA"), "VersionString")));
    // The cages publish their records as the device set runs.
    Captured([&] { Tick(40); });
    EXPECT_TRUE(json_is_true(json_object_get(json_object_get(pDoc, "SDI 1"), "Present")));
}

using StartUpVersionsDeathTest = StartUpVersions;

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the ordinary suites.
TEST_F(StartUpVersionsDeathTest, NoFrontPanelExpanderOrNoVersionRecordEndsTheProcess) {
    // The threadsafe style starts the test program anew for each death statement instead of only
    // forking, which matters in a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DestroyVersionsFp();
    // The pattern leaves the line number open, so the check may move within its file, but the
    // function name and the failed condition are fixed.
    EXPECT_DEATH(VersionsGetOther(), "VersionsOther:[0-9]+ VersionsGetOther\\(\\): __null != pFpVersionExp");
    EXPECT_DEATH(cJsonPubVersions::GetInstance()->MainSet(nullptr),
                 "JsonPubVersions:[0-9]+ MainSet\\(\\): __null != pMain");
}

class Vitals : public BoardFixture {
protected:
    void TearDown() override {
        FanDelete();
        cJsonPubVersions::DeleteInstance();
        BoardFixture::TearDown();
    }
    // json_object_get accepts null and returns null for it, so a wrong key anywhere in the path
    // ends as null and not as a crash. The integer readers then give 0, so an expected 0 or null
    // alone does not prove that the path exists.
    static const json_t* At(const json_t* p, std::initializer_list<const char*> Path) {
        for (const char* pKey : Path) p = json_object_get(p, pKey);
        return p;
    }
    // The order is Min, Current, Max, as in the expected lists below.
    static std::vector<long long> Mm(const json_t* p) {
        return {json_integer_value(json_object_get(p, "Min")),
                json_integer_value(json_object_get(p, "Current")),
                json_integer_value(json_object_get(p, "Max"))};
    }
};

TEST_F(Vitals, StartValuesBeforeAnyReading) {
    // The chip leaves the bus before InitDevices and FanInit run, so neither of them can get a
    // reading from it.
    Sim::Board::Instance().RemoveI2cChip(1, 0x18);
    Captured([&] {
        InitDevices();
        FanInit();
    });
    JsonPtr Doc(BuildVitals());
    const json_t* pTemp = At(Doc.get(), {"Fans", "LeftFan", "TempInt"});
    // Before a reading, Min lies above Max, here 70 against 10, so the pair cannot be mistaken for
    // measured limits.
    EXPECT_EQ((std::vector<long long>{70, 0, 10}), Mm(pTemp));
    EXPECT_TRUE(json_is_false(json_object_get(pTemp, "OutOfRange")));
    const json_t* pDcy = At(Doc.get(), {"Fans", "LeftFan", "DutyCycle"});
    EXPECT_EQ((std::vector<long long>{100, 50, 0}), Mm(pDcy));
    // Null means that the member is absent, not that it is false: duty cycle and module
    // temperature carry no range flag, while fan and die temperatures do.
    EXPECT_EQ(nullptr, json_object_get(pDcy, "OutOfRange"));
    EXPECT_TRUE(json_is_false(At(Doc.get(), {"Fans", "LeftFan", "Stall"})));
    const json_t* pSfp = At(Doc.get(), {"SfpVitals", "SDI 1", "SfpTemp"});
    EXPECT_EQ((std::vector<long long>{500, 0, -100}), Mm(pSfp));
    EXPECT_EQ(nullptr, json_object_get(pSfp, "OutOfRange"));
    // Current starts at 3300 without being entered into Min or Max, which keep their start values.
    EXPECT_EQ((std::vector<long long>{50000, 3300, -50000}),
              Mm(At(Doc.get(), {"SfpVitals", "MADI", "SfpMillivolts"})));
    EXPECT_NE(nullptr, json_object_get(At(Doc.get(), {"FPGAVitals", "DieTemp"}), "OutOfRange"));
}

TEST_F(Vitals, ReadingsOfFansModulesAndDie) {
    Captured([&] {
        InitDevices();
        FanInit();
        // The ticks let the device set read the modules. The fans and the die temperature are then
        // updated by direct calls, so all three groups have readings when the document is built.
        Tick(40);
        FanUpdate();
        cFpgaMisc::GetInstance()->UpdateDieTemp();
    });
    JsonPtr Doc(BuildVitals());
    EXPECT_EQ(41, json_integer_value(At(Doc.get(), {"Fans", "LeftFan", "TempExt", "Current"})));
    EXPECT_EQ(40, json_integer_value(At(Doc.get(), {"Fans", "RightFan", "TempInt", "Current"})));
    EXPECT_GT(json_integer_value(At(Doc.get(), {"Fans", "RightFan", "Rpm", "Current"})), 750);
    EXPECT_EQ(37, json_integer_value(At(Doc.get(), {"SfpVitals", "SDI 1", "SfpTemp", "Current"})));
    // The first readings have replaced the start value of -50000, so Max is now a measured
    // voltage.
    EXPECT_EQ(3305, json_integer_value(At(Doc.get(), {"SfpVitals", "SDI 2", "SfpMillivolts", "Max"})));
    EXPECT_TRUE(json_is_false(At(Doc.get(), {"SfpVitals", "MADI", "Alarm"})));
    EXPECT_EQ(45, json_integer_value(At(Doc.get(), {"FPGAVitals", "DieTemp", "Current"})));
}

}  // namespace
}  // namespace rackdtest
