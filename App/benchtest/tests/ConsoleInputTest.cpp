// Typed input: lines taken one by one, overlong lines, end of input, and
// numbers checked whole and in range.
#include <gtest/gtest.h>

#include <climits>

#include "BenchTestSupport.h"
#include "Console.h"

namespace benchtest {
namespace {

// One write brings four lines at once. The carriage return is dropped with the newline, and the
// empty line counts as a line of its own. The loop ends because nothing is waiting, not because
// the pipe was closed, hence Ended() is still false.
TEST(LineInput, LinesArrivingTogetherAreTakenOneByOneInOrder) {
    TypedInput In;
    In.Type("5\nA\r\n\nz1\n");
    std::vector<std::string> Got;
    std::string Line;
    while (In.Input.TakeLine(&Line)) Got.push_back(Line);
    EXPECT_EQ((std::vector<std::string>{"5", "A", "", "z1"}), Got);
    EXPECT_FALSE(In.Input.Ended());
}

// "M2" and a later "1" join into M21, so a partial line has to survive between calls. The leftover
// X has no newline and becomes a line only when the writing end is closed.
TEST(LineInput, AnUnfinishedLineWaitsForItsEndUnlessInputEnds) {
    TypedInput In;
    In.Type("M2");
    std::string Line;
    EXPECT_FALSE(In.Input.TakeLine(&Line));
    In.Type("1\nX");
    ASSERT_TRUE(In.Input.TakeLine(&Line));
    EXPECT_EQ("M21", Line);
    EXPECT_FALSE(In.Input.TakeLine(&Line));
    In.End();
    ASSERT_TRUE(In.Input.TakeLine(&Line));
    EXPECT_EQ("X", Line);
    EXPECT_TRUE(In.Input.Ended());
    EXPECT_FALSE(In.Input.TakeLine(&Line));
}

// Of the 300 characters 45 are dropped, up to the newline; they must not turn up as a second line
// before B.
TEST(LineInput, AnOverlongLineKeepsItsFirst255CharactersAndDropsTheRest) {
    TypedInput In;
    In.Type(std::string(300, 'a') + "\nB\n");
    std::string Line;
    ASSERT_TRUE(In.Input.TakeLine(&Line));
    EXPECT_EQ(std::string(255, 'a'), Line);
    ASSERT_TRUE(In.Input.TakeLine(&Line));
    EXPECT_EQ("B", Line);
}

// Text typed before the end is still delivered first. After that CharAvail has to say yes as well,
// so that code asking it before reading gets to see the X. Three rounds show that the X is not
// used up.
TEST(Console, AfterTheEndOfInputEveryReadIsAnX) {
    TypedInput In;
    In.Type("q\n");
    In.End();
    cConsole C;
    char Ch = 0;
    ASSERT_TRUE(C.GetChar(&Ch));
    EXPECT_EQ('q', Ch);
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(C.CharAvail());
        ASSERT_TRUE(C.GetChar(&Ch));
        EXPECT_EQ('X', Ch);
    }
}

// Left starts out true, so the false after K can only come from Update. The letter is reported in
// upper case, k as K with code 0x4b.
TEST(Console, PlaceholderMenuReportsUnknownLettersAndLeavesOnX) {
    TypedInput In;
    In.Type("k\nx\n");
    cConsole C;
    bool Left = true;
    const std::string Out = Captured([&] { Left = C.Update(); });
    EXPECT_FALSE(Left);
    EXPECT_NE(std::string::npos, Out.find("\n Unrecognized action K (0x4b) \n\n")) << Out;
    EXPECT_TRUE(C.Update());
    EXPECT_FALSE(C.Update()) << "nothing typed: nothing to do";
}

// The code is padded to two hex digits, which makes a control character visible even though it is
// also printed raw.
TEST(Console, AnUnknownCharacterIsReportedAsTypedWithItsCode) {
    TypedInput In;
    In.Type("\x01\n%\n");
    cConsole C;
    const std::string Out = Captured([&] {
        C.Update();
        C.Update();
    });
    EXPECT_NE(std::string::npos, Out.find(std::string("\n Unrecognized action \x01 (0x01) \n\n"))) << Out;
    EXPECT_NE(std::string::npos, Out.find("\n Unrecognized action % (0x25) \n\n")) << Out;
}

// Value counts only for accepted rows and pShown only for refused ones, where it is the typed text
// without its newline.
struct IntCase {
    const char* pText;
    int Min, Max;
    bool Accepted;
    int Value;
    const char* pShown;  // the range message's number, when refused
};

TEST(Console, NumbersAreTakenWholeAndWithinTheirRangeBeforeNarrowing) {
    const IntCase Cases[] = {
        {"1\n", 0, 21, true, 1, nullptr},
        {"  21 \n", 0, 21, true, 21, nullptr},
        {"0", 0, 21, true, 0, nullptr},
        {"22\n", 0, 21, false, 0, "22"},
        {"-1\n", 0, 21, false, 0, "-1"},
        {"1x\n", 0, 21, false, 0, "1x"},
        {"\n", 0, 21, false, 0, ""},
        {"+\n", 0, 21, false, 0, "+"},
        {"1 2\n", 0, 21, false, 0, "1 2"},
        {"0x10\n", 0, 21, false, 0, "0x10"},
        // Would wrap to 1 if narrowed to 32 bits first.
        {"4294967297\n", 0, 21, false, 0, "4294967297"},
        {"99999999999999999999999\n", INT_MIN, INT_MAX, false, 0, "99999999999999999999999"},
        {"-2147483648", INT_MIN, INT_MAX, true, INT_MIN, nullptr},
    };
    for (const IntCase& C : Cases) {
        cConsole Con;
        // Lies outside the range 0 to 21, so a refused number that was stored anyway would show up
        // below.
        int Value = 12345;
        bool Ok = false;
        const std::string Out = Captured([&] { Ok = Con.GetInt(C.pText, C.Min, C.Max, 10, &Value); });
        EXPECT_EQ(C.Accepted, Ok) << C.pText;
        if (C.Accepted) {
            EXPECT_EQ(C.Value, Value) << C.pText;
            EXPECT_EQ("", Out);
        } else {
            EXPECT_EQ(12345, Value) << C.pText;
            // An empty entry leaves nothing between the two spaces, giving "Input  out of".
            const std::string Want = std::string("\n Input ") + C.pShown + " out of acceptable range (" +
                                     std::to_string(C.Min) + " - " + std::to_string(C.Max) + ")\n\n";
            EXPECT_EQ(Want, Out) << C.pText;
        }
    }
}

}  // namespace
}  // namespace benchtest
