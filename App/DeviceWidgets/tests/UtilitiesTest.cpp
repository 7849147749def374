/*
 * Checks the text, dump and directory helpers, in part through tables of inputs and expected
 * results. Printed output is caught with CaptureOutput and compared as whole text, so wording,
 * spacing and line ends are fixed here too. The directory tests work in a temporary folder of
 * their own, and the death tests match the assertion text of calls that must end the process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceTestSupport.h"
#include "Utilities.h"

namespace {

TEST(HasDigitsOnly, NonEmptyDecimalDigits) {
    struct Case {
        const char* pText;
        bool Expected;
    };
    // Empty and null text give false, so a true result also means that there is at least one
    // digit.
    const Case Cases[] = {{"0123456789", true}, {"7", true},    {"", false},
                          {nullptr, false},     {"12a", false}, {" 12", false},
                          {"12\n", false},      {"-1", false},  {"1.5", false}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pText ? C.pText : "(null)");
        EXPECT_EQ(HasDigitsOnly(C.pText), C.Expected);
    }
}

TEST(SerialNumberStringIsValid, SixDigitsWithReasons) {
    struct Case {
        const char* pText;
        bool Expected;
        const char* pPrinted;
    };
    // The rows of wrong length hold only digits, and the rows with a wrong character are six long,
    // so each of them can fail for one reason only.
    const Case Cases[] = {
        {"123456", true, ""},
        {"12345", false, "Serial number must be exactly 6 digits long.\n"},
        {"1234567", false, "Serial number must be exactly 6 digits long.\n"},
        {"", false, "Serial number must be exactly 6 digits long.\n"},
        {"12a456", false, "Serial number must consist only of digits 0-9.\n"},
        {"12345 ", false, "Serial number must consist only of digits 0-9.\n"},
        {nullptr, false, "Null serial number in SerialNumberStringIsValid().\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pText ? C.pText : "(null)");
        // Starts as the wrong answer, so the check fails unless the lambda assigns it.
        bool Result = !C.Expected;
        std::string Printed = CaptureOutput([&] { Result = SerialNumberStringIsValid(C.pText); });
        EXPECT_EQ(Result, C.Expected);
        EXPECT_EQ(Printed, C.pPrinted);
    }
}

TEST(CountChars, Occurrences) {
    EXPECT_EQ(CountChars('.', "192.168.0.1"), 3);
    EXPECT_EQ(CountChars('x', "abc"), 0);
    EXPECT_EQ(CountChars('a', ""), 0);
    EXPECT_EQ(CountChars('a', nullptr), 0);
}

// Buffer contents, size passed, text expected and its offset in the buffer.
struct DataCase {
    const char* pName;
    std::vector<char> Bytes;
    // The full buffer size with the terminator included, so the text can take at most NumBytes - 1
    // bytes.
    unsigned NumBytes;
    const char* pText;
    size_t Offset;
};

class DataToStringTable : public testing::TestWithParam<DataCase> {};

TEST_P(DataToStringTable, TrimsBlanksAndTerminatesInPlace) {
    const DataCase& C = GetParam();
    // A copy, because DataToString writes into the buffer and the case is const.
    std::vector<char> Buffer = C.Bytes;
    // The last byte is given up for the terminator whatever it holds: ABCDZ with size 5 gives
    // ABCD.
    char* pText = DataToString(Buffer.data(), C.NumBytes);
    EXPECT_STREQ(pText, C.pText);
    // The result points into the buffer and lives only as long as it does. In the last row 0xff is
    // skipped, giving offset 1, 0x80 becomes the blank between the letters, and 0xfe is trimmed
    // from the end.
    EXPECT_EQ(pText - Buffer.data(), static_cast<ptrdiff_t>(C.Offset));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DataToStringTable,
    testing::Values(
        DataCase{"FieldWithControlInside",
                 {' ', ' ', 'A', 'B', '\x01', 'C', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'},
                 17,
                 "AB C",
                 2},
        DataCase{"FullFieldNoRoomUsed", {'A', 'B', 'C', 'D', 'Z'}, 5, "ABCD", 0},
        DataCase{"TrailingZerosAndBlanks", {'X', '\0', '\0', ' ', '\0'}, 5, "X", 0},
        DataCase{"NothingGraphic", {' ', '\0', '\t', '\0'}, 4, "", 0},
        DataCase{"SizeOneLeavesOnlyTheTerminator", {'Q'}, 1, "", 0},
        DataCase{"SizeTwoOneByteField", {'Q', 'R'}, 2, "Q", 0},
        DataCase{"SizeTwoBlankField", {' ', 'R'}, 2, "", 0},
        DataCase{"HighBytesAreNotGraphic", {'\xff', 'a', '\x80', 'b', '\xfe', '\0'}, 6, "a b", 1}),
    [](const testing::TestParamInfo<DataCase>& Info) { return Info.param.pName; });

TEST(PrintBuffer, DumpWithShortLastLine) {
    std::vector<uint8_t> Bytes;
    // The values run from 0x3E to 0x4F: 16 fill the first line and 2 the second, at address 0x10.
    // The 0x00 and 0x7F put in next print as dots.
    for (int i = 0; i < 18; ++i) Bytes.push_back(static_cast<uint8_t>(0x3E + i));
    Bytes[1] = 0x00;
    Bytes[2] = 0x7F;
    std::string Printed = CaptureOutput([&] { PrintBuffer(Bytes.data(), static_cast<int>(Bytes.size())); });
    EXPECT_EQ(Printed,
              " Dumping 0x12 (18) bytes.\n"
              "ADDR 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\n"
              "   0 3e 00 7f 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d >..ABCDEFGHIJKLM\n"
              "  10 4e 4f .. .. .. .. .. .. .. .. .. .. .. .. .. .. NO\n");
    // Zero and negative sizes print nothing, not even the header.
    EXPECT_EQ(CaptureOutput([&] { PrintBuffer(Bytes.data(), 0); }), "");
    EXPECT_EQ(CaptureOutput([&] { PrintBuffer(Bytes.data(), -4); }), "");
}

TEST(PrintNumbers, HexAndBinary) {
    EXPECT_EQ(CaptureOutput([] { PrintU64Hex(0x0123456789ABCDEFull); }), "0x0123456789abcdef");
    EXPECT_EQ(CaptureOutput([] { PrintU64Hex(5); }), "0x0000000000000005");
    // High bit first, split into nibbles: 0xA is 1010 and 0x5 is 0101.
    EXPECT_EQ(CaptureOutput([] { PrintBinary(0xA5); }), "1010_0101");
    EXPECT_EQ(CaptureOutput([] { PrintBinary(0x0F); }), "0000_1111");
}

TEST(MakeDirectory, MakesOnceAndLeavesExistingAlone) {
    cTempDir Dir;
    std::string Path = Dir.File("zmq");
    EXPECT_EQ(CaptureOutput([&] { MakeDirectory(Path.c_str()); }), "");
    struct stat Info {};
    ASSERT_EQ(stat(Path.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISDIR(Info.st_mode));
    EXPECT_EQ(CaptureOutput([&] { MakeDirectory(Path.c_str()); }), "");
}

TEST(MakeDirectory, NameIsNeverShellText) {
    cTempDir Dir;
    // With a shell this would make two folders (and run a command).
    std::string Path = Dir.File("a b;touch " + Dir.File("ran"));
    EXPECT_EQ(CaptureOutput([&] { MakeDirectory(Path.c_str()); }),
              " Could not make directory " + Path + ".\n");
    struct stat Info {};
    EXPECT_EQ(stat(Path.c_str(), &Info), -1);  // the parent "a b;touch /tmp/..." does not exist
    EXPECT_EQ(stat(Dir.File("ran").c_str(), &Info), -1);
    // The same blank and semicolon, but no slash after them and so no missing parent: one folder
    // is made under exactly this name.
    std::string Plain = Dir.File("a b;c");
    MakeDirectory(Plain.c_str());
    EXPECT_EQ(stat(Plain.c_str(), &Info), 0);
}

TEST(MakeDirectory, ReportsWhatCannotBeMade) {
    cTempDir Dir;
    // Missing parents are not created along the way, so the call fails and prints the path.
    std::string Path = Dir.File("missing/child");
    EXPECT_EQ(CaptureOutput([&] { MakeDirectory(Path.c_str()); }),
              " Could not make directory " + Path + ".\n");
}

TEST(UtilitiesDeathTest, NullsAndZeroSizeEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char Buffer[4] = {'a', 'b', 'c', 'd'};
    // A size of 0 leaves no room even for the terminator. The pattern is a regular expression, so
    // the parentheses are escaped and the line number is left open.
    EXPECT_DEATH(DataToString(Buffer, 0), "Utilities:[0-9]+ DataToString\\(\\): NumBytes != 0");
    EXPECT_DEATH(DataToString(nullptr, 4), "Utilities:[0-9]+ DataToString\\(\\): pData != nullptr");
    EXPECT_DEATH(MakeDirectory(nullptr), "Utilities:[0-9]+ MakeDirectory\\(\\): pDirectory != nullptr");
}

}  // namespace
