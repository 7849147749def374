// Readers of the watched streams, the freeze test and the message monitor's
// way of showing frames.
#include <gtest/gtest.h>

#include "BenchTestSupport.h"
#include "FreezeMonitors.h"
#include "LiveMonitors.h"

namespace benchtest {
namespace {

// Packs each value as two bytes, low byte first, which is the order the stream readers expect.
// Negative values come out in two's complement: -2000 is 0xF830 and becomes the bytes 30 F8.
std::string Int16Bytes(const std::vector<int>& Values) {
    std::string Out;
    for (int V : Values) {
        Out.push_back(static_cast<char>(V & 0xff));
        Out.push_back(static_cast<char>((V >> 8) & 0xff));
    }
    return Out;
}

// Builds a well-formed message of four frames: the topic, 16 peaks, 16 averages and the phase
// word. The two value frames are 32 bytes each and the phase word is four bytes, least significant
// first. Tests damage a copy of it to reach one error at a time.
Frames_t MeterMessage(int Peak, int Ave, uint32_t Phase = 0) {
    std::string PhaseBytes;
    for (int b = 0; b < 4; b++) PhaseBytes.push_back(static_cast<char>(Phase >> (8 * b)));
    return {"MeterData", Int16Bytes(std::vector<int>(16, Peak)), Int16Bytes(std::vector<int>(16, Ave)),
            PhaseBytes};
}

TEST(MeterFrames, ValuesAndPhaseFlagsAreReadLittleEndianAndSigned) {
    Frames_t F = MeterMessage(-2000, -2350, 0x00000005u);
    // The first and last values differ from their neighbours, so a shifted start or a lost
    // sixteenth value shows up in Peak[0] or Peak[15].
    F[1] = Int16Bytes({-2000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 32767});
    MeterFrames_s M;
    ASSERT_FALSE(ReadMeterFrames(F, &M));
    EXPECT_EQ(-2000, M.Peak[0]);
    EXPECT_EQ(32767, M.Peak[15]);
    EXPECT_EQ(-2350, M.Average[7]);
    EXPECT_EQ(5u, M.PhaseWord);
}

TEST(MeterFrames, MissingShortOrLongFramesAndWrongTopicsAreDroppedWithTheirDiagnostic) {
    const Frames_t Good = MeterMessage(-2000, -2000);
    struct Case {
        Frames_t Frames;
        const char* pWant;
    };
    // Frames of 31 and 33 bytes are both refused, so the length must be exactly 32 and not merely
    // enough. The empty message is reported as a wrong topic with an empty name, so the reader
    // must cope with having no first frame at all.
    std::vector<Case> Cases = {
        {{"MeterData"}, "FT_ERROR  : Meter data has an empty frame.\n"},
        {{Good[0], Good[1], Good[2]}, "FT_ERROR  : Meter data has an empty frame.\n"},
        {{Good[0], Good[1].substr(0, 31), Good[2], Good[3]}, "FT_ERROR  : Meter data has an empty frame.\n"},
        {{Good[0], Good[1], Good[2] + "x", Good[3]}, "FT_ERROR  : Meter data has an empty frame.\n"},
        {{Good[0], Good[1], Good[2], ""}, "FT_ERROR  : Meter data has an empty frame.\n"},
        {{"MeterDat", Good[1], Good[2], Good[3]}, "FT_ERROR  : Wrong topic: MeterDat\n"},
        {{}, "FT_ERROR  : Wrong topic: \n"},
    };
    for (const Case& C : Cases) {
        MeterFrames_s M;
        bool Dropped = false;
        // The reader returns true when it drops a message. Its return value is carried out by
        // reference because Captured hands back only the printed text.
        const std::string Out = Captured([&] { Dropped = ReadMeterFrames(C.Frames, &M); });
        EXPECT_TRUE(Dropped);
        EXPECT_EQ(C.pWant, Out);
    }
}

TEST(LoudnessFrames, ReadingsAreSignedAndEveryFrameIsChecked) {
    Frames_t F = {"LoudnessData"};
    // Each reading travels in a frame of its own, so a full message has nine frames with the
    // topic.
    for (int v : {-230, -231, -232, -233, 45, -240, -150, -300}) F.push_back(Int16Bytes({v}));
    LoudnessFrames_s L;
    ASSERT_FALSE(ReadLoudnessFrames(F, &L));
    EXPECT_EQ(-230, L.Value[0]);
    EXPECT_EQ(45, L.Value[4]);
    EXPECT_EQ(-300, L.Value[7]);
    Frames_t Short = F;
    // Only the last frame is cut to one byte, which a check of the first frames alone would miss.
    // Removing it afterwards must give the same diagnostic.
    Short[8] = "\x01";
    EXPECT_EQ("FT_ERROR  : Loudness data has an empty frame.\n",
              Captured([&] { EXPECT_TRUE(ReadLoudnessFrames(Short, &L)); }));
    Short.pop_back();
    EXPECT_EQ("FT_ERROR  : Loudness data has an empty frame.\n",
              Captured([&] { EXPECT_TRUE(ReadLoudnessFrames(Short, &L)); }));
}

TEST(LoudnessSampleFrames, PeakAndSampleAreReadUnsignedAsTheirWriterSendsThem) {
    // The lengths are given explicitly because the sample contains zero bytes that would end a
    // plain literal. The bytes FF F0 read as 0xF0FF.
    const Frames_t F = {"LoudnessDspData", std::string("\xff\xf0", 2),
                        std::string("\x01\0\0\0\0\0\0\x80", 8)};
    LuDspFrames_s D;
    ASSERT_FALSE(ReadLuDspFrames(F, &D));
    EXPECT_EQ(0xf0ffu, D.Peak);
    EXPECT_EQ(0x8000000000000001ull, D.Sample);
    for (const Frames_t& Bad :
         {Frames_t{F[0], F[1]}, Frames_t{F[0], F[1], F[2].substr(0, 7)}, Frames_t{F[0], "", F[2]}})
        EXPECT_EQ("FT_ERROR  : Loudness DSP data has an empty frame.\n",
                  Captured([&] { EXPECT_TRUE(ReadLuDspFrames(Bad, &D)); }));

    // The maxima compare as the writer's unsigned numbers.
    cLuDspMonitor M;
    M.AddNewReading(0x10, 0x10);
    // Both numbers have their top bit set. Compared as signed they would be negative and lose to
    // 0x10, and the smaller third reading checks that the maxima are held.
    M.AddNewReading(0x8000000000000001ull, 0xf0ff);
    M.AddNewReading(0x20, 0x20);
    EXPECT_EQ(0x8000000000000001ull, M.MaxMomentary);
    EXPECT_EQ(0xf0ffu, M.MaxPeak);
}

TEST(GpiStatus, EachInputIsClosedOpenOrUnknown) {
    // Valid JSON without usable members still counts as a used message and gives GP_UNKNOWN. The
    // match is exact, so "closed" in lower case and the number 1 are unknown too.
    const struct {
        Frames_t Frames;
        bool Used;
        GpState_e Gpi1, Gpi2;
    } Cases[] = {
        {{"GpiStatus", R"({"xGpi1":"Closed","xGpi2":"Open"})"}, true, GP_CLOSED, GP_OPEN},
        {{"GpiStatus", R"({"xGpi1":"Open"})"}, true, GP_OPEN, GP_UNKNOWN},
        {{"GpiStatus", R"({"xGpi1":"closed","xGpi2":1})"}, true, GP_UNKNOWN, GP_UNKNOWN},
        {{"GpiStatus", "not json"}, false, GP_UNKNOWN, GP_UNKNOWN},
        {{"GpiStatus", "[]"}, true, GP_UNKNOWN, GP_UNKNOWN},
        {{"GpiStatus"}, false, GP_UNKNOWN, GP_UNKNOWN},
    };
    for (const auto& C : Cases) {
        // Both start as GP_OPEN, so an expected GP_UNKNOWN can only come from the reader writing
        // it.
        GpState_e A = GP_OPEN, B = GP_OPEN;
        const bool Dropped = ReadGpiStatus(C.Frames, &A, &B);
        EXPECT_EQ(!C.Used, Dropped);
        if (C.Used) {
            EXPECT_EQ(C.Gpi1, A);
            EXPECT_EQ(C.Gpi2, B);
        }
    }
    GpState_e A, B;
    EXPECT_EQ("FT_ERROR  : Gpi unexpected topic.\n", Captured([&] {
                  ReadGpiStatus({"GpiStatusX", "{}"}, &A, &B);
              }));
}

TEST(FreezeTest, TenEqualReadingsFreezeOnceAndAChangeThaws) {
    // The limit lies between -9799 and -9800: a steady level at or below -9800 is treated as
    // silence and never freezes.
    const struct {
        int16_t Level;
        bool Freezes;
    } Cases[] = {{-2000, true}, {-9799, true}, {-9800, false}, {-9900, false}};
    for (const auto& C : Cases) {
        cMeterMonitor M;
        int Reports = 0;
        // Twelve rounds go past the tenth equal reading, which proves that DetermineState returns
        // true for the change only and not for as long as the meter stays frozen.
        for (int i = 0; i < 12; i++) {
            M.AddNewReading(C.Level, C.Level, 0);
            if (M.DetermineState()) Reports++;
        }
        EXPECT_EQ(C.Freezes ? 1 : 0, Reports) << C.Level;
        EXPECT_EQ(C.Freezes ? MM_FROZEN : MM_THAWED, M.CurrentState) << C.Level;
        // A change of one unit in the peak alone is enough to thaw. A meter that never froze has
        // no change to report, hence the comparison with C.Freezes.
        M.AddNewReading(static_cast<int16_t>(C.Level + 1), C.Level, 0);
        EXPECT_EQ(C.Freezes, M.DetermineState()) << C.Level;
        EXPECT_EQ(MM_THAWED, M.CurrentState);
    }
    cMeterMonitor Fresh;
    for (int i = 0; i < 9; i++) Fresh.AddNewReading(-2000, -2000, 0);
    EXPECT_FALSE(Fresh.DetermineState()) << "nine readings are not ten";
    EXPECT_STREQ("Unknown", MmStateText(7));
}

TEST(FreezeTest, TheMeterMonitorPrintsOneLinePerChangeOfState) {
    // The meters behind MeterMonitorMessage keep their history between calls, so readings from
    // another test would shift the point at which they freeze.
    LiveMonitorsReset();
    std::string Out;
    for (int i = 0; i < 10; i++) Out += Captured([] { MeterMonitorMessage(MeterMessage(-2000, -2500, 1u)); });
    size_t Frozen = 0;
    // Each search resumes one character after the last hit, so every message is counted. All 16
    // meters get the same readings and must freeze together, once each.
    for (size_t p = Out.find("is now frozen."); p != std::string::npos; p = Out.find("is now frozen.", p + 1))
        Frozen++;
    EXPECT_EQ(16u, Frozen);
    EXPECT_NE(std::string::npos, Out.find("Meter 16 is now frozen."));
    EXPECT_NE(std::string::npos, Out.find(" Peak   : -20.00 -20.00 "));
    // With only bit 0 of the phase word set, the first two columns show 1.00 and the third 0.00.
    EXPECT_NE(std::string::npos, Out.find("\n PI:        1.00   1.00   0.00 "));
    Out = Captured([] { MeterMonitorMessage(MeterMessage(-1900, -2500)); });
    EXPECT_NE(std::string::npos, Out.find("Meter 1 is now thawed."));
    // The same reading again changes no state, so no further line may appear.
    Out = Captured([] { MeterMonitorMessage(MeterMessage(-1900, -2500)); });
    EXPECT_EQ(std::string::npos, Out.find("is now"));
}

TEST(MonitoredFrames, JsonIsReformattedAndAnythingElseShownAsText) {
    // Text that is only partly JSON is shown as it came. In the last case the explicit length of 8
    // keeps the embedded zero byte, and both it and the escape byte become dots, so a frame cannot
    // send control codes to the terminal.
    const struct {
        std::string Frame;
        std::string Want;
    } Cases[] = {
        {R"({"a":1})", "\n{\n    \"a\": 1\n}\n\n"},
        {"[1, 2]", "\n[\n    1,\n    2\n]\n\n"},
        {"\"Ok\"", "\n\"Ok\"\n\n"},
        {"Ok", "Ok\n\n"},
        {R"({"a":1} trailing)", "{\"a\":1} trailing\n\n"},
        {std::string("\x1b[2Jab\0c", 8), ".[2Jab.c\n\n"},
    };
    for (const auto& C : Cases) EXPECT_EQ(C.Want, FormatMonitoredFrame(C.Frame)) << C.Frame;
}

}  // namespace
}  // namespace benchtest
