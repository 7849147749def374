/*
 * Runs the EEPROM class, the identity text and the rename command against a simulated chip with a
 * virtual clock. The fixture installs a programmed part, and the tests then create the program's
 * EEPROM object themselves, mostly through Create(), which empties the transfer journal so that
 * later transfers can be counted. Results are checked in the chip's contents, in the journal and
 * in the captured output. The death tests at the end check that broken preconditions stop the
 * process.
 */
#include <Sim/EepromChip.h>
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../../DeviceWidgets/tests/DeviceTestSupport.h"
#include "I2cBus.h"
#include "Prom.h"
#include "PromInfo.h"
#include "PromManager.h"

namespace {

using DeviceTest::CountOf;

const uint8_t kMac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

// A test starts with a readable part (serial "140001", name "Studio A") but without an EEPROM
// object, so it can still arm a fault or remove the chip before creation reads it.
class PromTest : public testing::Test {
protected:
    void SetUp() override {
        Sim::Board::Instance().Reset();
        Sim::Clock::UseVirtual(true);
        Chip = std::make_shared<Sim::EepromChip>();
        Chip->SetContents(Sim::EepromChip::ProgrammedImage("140001", kMac, "Studio A"));
        // Bytes outside the identity fields must survive every write.
        auto Mem = Chip->Contents();
        // The reserved area: 6 + 6 + 4 bytes lie before it, and the unit name starts at 4048. The
        // pattern is cut to one byte, so offset 16 gives 112 and offset 40 gives 280 - 256 = 24;
        // neighbouring bytes differ, and a shifted write would show.
        for (size_t i = 16; i < 4048; ++i) Mem[i] = static_cast<uint8_t>(i * 7);
        Chip->SetContents(Mem);
        Sim::Board::Instance().AddI2cChip(1, 0x50, Chip);
        CaptureOutput([] { InitI2cBusses(); });
    }
    void TearDown() override {
        // The object goes before the busses, as in the daemon's own clean-up.
        DestroyProm();
        CloseI2cBusses();
        Sim::Clock::UseVirtual(false);
        Sim::Board::Instance().Reset();
    }
    // Emptying the journal after creation keeps the address write of the initial read out of
    // Writes() and PagesWritten().
    void Create() {
        Output = CaptureOutput([] { CreateProm(); });
        Sim::Board::Instance().GetJournal().Clear();
    }
    std::vector<Sim::JournalEntry> Writes() {
        return DeviceTest::EntriesOfKind("/dev/i2c-1", 0x50, Sim::XferKind::I2cWrite);
    }
    // Page writes: address bytes and data, as opposed to the two-byte polls.
    std::vector<unsigned> PagesWritten() {
        std::vector<unsigned> Pages;
        // A page write is 2 address bytes, high byte first, plus 32 data bytes. Address bytes 0x0F
        // and 0xC0 make 4032, and 4032 / 32 is page 126.
        for (const auto& E : Writes())
            if (E.Tx.size() == 34) Pages.push_back(((E.Tx[0] << 8) | E.Tx[1]) / 32u);
        return Pages;
    }
    // "(none)" stands for a null result. The text is copied before the allocation is freed.
    std::string Info() {
        char* p = PromInfoBuildText(pProm);
        std::string Text = p != nullptr ? p : "(none)";
        std::free(p);
        return Text;
    }
    std::shared_ptr<Sim::EepromChip> Chip;
    std::string Output;
};

TEST_F(PromTest, CreationReadsTheWholePartInOneTransfer) {
    // Called directly, because Create() would clear the journal entries counted below.
    Output = CaptureOutput([] { CreateProm(); });
    ASSERT_TRUE(pProm->ImageRead);
    auto Reads = DeviceTest::EntriesOfKind("/dev/i2c-1", 0x50, Sim::XferKind::I2cRead);
    ASSERT_EQ(1u, Reads.size());
    EXPECT_EQ(4096u, Reads[0].Rx.size());
    // The one write is the start address 0 that goes ahead of the read in the combined transfer.
    ASSERT_EQ(1u, Writes().size());
    EXPECT_EQ(DeviceTest::Bytes({0x00, 0x00}), Writes()[0].Tx);

    // One byte more than the fields of 6 and 16, for the terminator.
    char Sn[7];
    char Name[17];
    pProm->GetSerialNumber(Sn);
    pProm->GetUnitName(Name);
    EXPECT_STREQ("140001", Sn);
    EXPECT_STREQ("Studio A", Name);
    EXPECT_EQ(0, std::memcmp(kMac, pProm->leeprom.s.mac, 6));
    // Comparing the whole text also pins the key order and the spacing.
    EXPECT_EQ("{\"Serial Number\": \"140001\", \"Unit Name\": \"Studio A\"}", Info());
}

TEST_F(PromTest, NameChangeWritesOnlyTheChangedPageAndKeepsTheRest) {
    Create();
    auto Before = Chip->Contents();
    pProm->SetUnitName("Control Room 4");
    // Editing the RAM image raises WriteNeeded alone; HasChanged turns true after SaveImage has
    // read the part back.
    EXPECT_FALSE(pProm->HasChanged());
    EXPECT_TRUE(pProm->WriteNeeded);
    Output = CaptureOutput([] { EXPECT_FALSE(pProm->SaveImage()); });
    // Page 126 covers bytes 4032 to 4063. The name fills its second half, from 4048, and shares
    // the page with the last 16 reserved bytes, so writing it must carry those along unchanged.
    EXPECT_EQ(std::vector<unsigned>{126}, PagesWritten());
    EXPECT_EQ(std::string::npos, Output.find("EEPROM ERR"));

    auto After = Chip->Contents();
    EXPECT_EQ(std::string("Control Room 4"), std::string(reinterpret_cast<const char*>(&After[4048])));
    // Covers the serial number, the MAC address and the reserved bytes, including those that were
    // rewritten with page 126.
    for (size_t i = 0; i < 4048; ++i) ASSERT_EQ(Before[i], After[i]) << i;
    EXPECT_TRUE(pProm->HasChanged());
    // The first call cleared the flag, so the second answers false.
    EXPECT_FALSE(pProm->HasChanged());
    EXPECT_FALSE(pProm->WriteNeeded);

    // Nothing changed: nothing written.
    Sim::Board::Instance().GetJournal().Clear();
    pProm->SetUnitName("Control Room 4");
    Output = CaptureOutput([] { EXPECT_FALSE(pProm->SaveImage()); });
    EXPECT_TRUE(PagesWritten().empty());
}

TEST_F(PromTest, LongNamesKeepFifteenCharacters) {
    Create();
    // Of these twenty letters, A to O come back: the field has 16 bytes, and the last is kept for
    // a zero.
    pProm->SetUnitName("ABCDEFGHIJKLMNOPQRST");
    char Name[17];
    pProm->GetUnitName(Name);
    EXPECT_STREQ("ABCDEFGHIJKLMNO", Name);
    // A null name is ignored and the earlier one stays.
    pProm->SetUnitName(nullptr);
    pProm->GetUnitName(Name);
    EXPECT_STREQ("ABCDEFGHIJKLMNO", Name);
}

// Blank and corrupt parts are read successfully, so ImageRead is true, but their bytes cannot
// become JSON text and the result is null. An absent part leaves ImageRead false and gives the
// placeholder text instead.
TEST_F(PromTest, BlankAndCorruptPartsPublishNothingAndAbsentOnesInvalid) {
    struct Case {
        const char* What;
        std::vector<uint8_t> Image;
        bool Present;
        std::string Info;
    } Cases[] = {
        {"blank", Sim::EepromChip::BlankImage(), true, "(none)"},
        {"corrupt", Sim::EepromChip::CorruptImage(), true, "(none)"},
        {"absent", {}, false, "{\"Serial Number\": \"INVLD\", \"Unit Name\": \"EEPROM Invalid\"}"},
    };
    for (Case& C : Cases) {
        // The part is read at creation, so each case takes a new object to see its own image.
        DestroyProm();
        if (C.Present) {
            Chip->SetContents(C.Image);
            Sim::Board::Instance().AddI2cChip(1, 0x50, Chip);
        } else {
            Sim::Board::Instance().RemoveI2cChip(1, 0x50);
        }
        Create();
        EXPECT_EQ(C.Present, pProm->ImageRead) << C.What;
        std::string Text;
        Output = CaptureOutput([&] { Text = Info(); });
        EXPECT_EQ(C.Info, Text) << C.What;
        // The error line belongs to the failed build; the placeholder text is a normal result and
        // prints none.
        EXPECT_EQ(C.Info == "(none)" ? 1u : 0u, CountOf(Output, "EEPROM ERR: Creating eeprom information.\n"))
            << C.What;
    }
}

TEST_F(PromTest, UnreadPartIsNeverWritten) {
    // One transfer fails, the read at creation. The chip answers again afterwards, so it is the
    // unread image that must hold the writes back.
    Sim::Board::Instance().FailNextTransfers("/dev/i2c-1", 0x50, 1, EIO);
    Create();
    ASSERT_FALSE(pProm->ImageRead);
    Output = CaptureOutput([] {
        pProm->SetUnitName("Overwrite");
        EXPECT_TRUE(pProm->SaveImage());
        EXPECT_FALSE(PromHandleCommand(pProm, "Set Prom", "{\"Unit Name\": \"Other\"}"));
    });
    EXPECT_TRUE(PagesWritten().empty());
    EXPECT_EQ(std::string("Studio A"), std::string(reinterpret_cast<const char*>(&Chip->Contents()[4048])));
}

// Three ways for the write of page 126 to fail: the transfer is refused, the data is accepted but
// not stored, or the part never acknowledges the completion polls. Each prints its own line and
// makes SaveImage return true.
TEST_F(PromTest, PageWriteFailuresAreReportedAndTheImageIsReadBack) {
    struct Case {
        const char* What;
        std::function<void()> Arm;
        const char* Line;
    } Cases[] = {
        {"nack", [] { Sim::Board::Instance().FailNextTransfers("/dev/i2c-1", 0x50, 1, EREMOTEIO); },
         "EEPROM ERR: Writing page 126 failed.\n"},
        {"protected", [this] { Chip->SetWriteProtect(true); },
         "EEPROM ERR: Page 126 does not hold what was written.\n"},
        {"never ready", [this] { Chip->SetNeverReady(true); },
         "EEPROM ERR: Timed out while writing page 126.\n"},
    };
    for (Case& C : Cases) {
        DestroyProm();
        // The cases share one chip and its switches stay set, so both are cleared before creation
        // reads the part.
        Chip->SetWriteProtect(false);
        Chip->SetNeverReady(false);
        Create();
        pProm->SetUnitName("New Name");
        // Armed after creation, so that the fault meets the page write and not the first read.
        C.Arm();
        bool Failed = false;
        Output = CaptureOutput([&] { Failed = pProm->SaveImage(); });
        EXPECT_TRUE(Failed) << C.What;
        EXPECT_EQ(1u, CountOf(Output, C.Line)) << C.What << Output;
        // The read-back is announced after a failed write too, which makes JsonPromPublish rebuild
        // its text.
        EXPECT_TRUE(pProm->HasChanged()) << C.What;
        char Name[17];
        pProm->GetUnitName(Name);
        // The name is compared where the read-back succeeded; otherwise the image is unknown.
        if (pProm->ImageRead) {
            // The image shows what the part holds, not what was asked for.
            EXPECT_STREQ("Studio A", Name) << C.What;
        }
    }
}

TEST_F(PromTest, FullWriteToAPartThatNeverAnswersTimesOutOnEveryPage) {
    Create();
    Chip->SetNeverReady(true);
    Output = CaptureOutput([] { EXPECT_TRUE(pProm->WriteProm(pProm->leeprom.bytes)); });
    // 4096 / 32 gives 128 pages, numbered 0 to 127. WriteProm goes on after a failed page, so
    // there is one line for each and the last names page 127.
    EXPECT_EQ(128u, CountOf(Output, "EEPROM ERR: Timed out while writing page "));
    EXPECT_EQ(1u, CountOf(Output, "page 127.\n"));
}

TEST_F(PromTest, DeadPartIsProbedAgainAndComesBack) {
    Sim::Board::Instance().RemoveI2cChip(1, 0x50);
    Create();
    Output = CaptureOutput([] {
        // Enough failures in a row to mark the device as not operational, which the check below
        // needs.
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(pProm->RetryRead());
    });
    EXPECT_FALSE(pProm->DeviceHealth.DeviceIsOperational);
    EXPECT_EQ("{\"Serial Number\": \"INVLD\", \"Unit Name\": \"EEPROM Invalid\"}", Info());

    Sim::Board::Instance().AddI2cChip(1, 0x50, Chip);
    // One retry is enough once the chip answers: the image is read again and HasChanged turns
    // true, so the published text will be rebuilt.
    Output = CaptureOutput([] { EXPECT_FALSE(pProm->RetryRead()); });
    EXPECT_TRUE(pProm->ImageRead);
    EXPECT_TRUE(pProm->HasChanged());
    EXPECT_EQ("{\"Serial Number\": \"140001\", \"Unit Name\": \"Studio A\"}", Info());
}

// Each command is checked by its return value, the pages written, the bytes in the chip and the
// text built afterwards. Name is what the part must hold at the end, so a dropped command leaves
// "Studio A". Repeating the stored name is a valid command, yet returns false because nothing has
// to be written.
TEST_F(PromTest, SetPromCommands) {
    struct Case {
        const char* What;
        const char* Topic;
        const char* Text;
        bool Writes;
        const char* Name;
    } Cases[] = {
        {"same name", "Set Prom", "{\"Unit Name\": \"Studio A\"}", false, "Studio A"},
        {"other topic", "Set Prom2", "{\"Unit Name\": \"X\"}", false, "Studio A"},
        {"not json", "Set Prom", "Unit Name=X", false, "Studio A"},
        {"no name", "Set Prom", "{\"Name\": \"X\"}", false, "Studio A"},
        {"name not text", "Set Prom", "{\"Unit Name\": 5}", false, "Studio A"},
        {"rename", "Set Prom", "{\"Unit Name\": \"Truck 2\", \"Other\": 1}", true, "Truck 2"},
        {"long", "Set Prom", "{\"Unit Name\": \"ABCDEFGHIJKLMNOPQRST\"}", true, "ABCDEFGHIJKLMNO"},
        // A character is never cut in half: 14 ASCII characters and one
        // two-byte character make 16 bytes, so the last one is left out.
        {"utf-8 cut", "Set Prom", "{\"Unit Name\": \"ABCDEFGHIJKLMN\\u00e9\"}", true, "ABCDEFGHIJKLMN"},
    };
    for (Case& C : Cases) {
        DestroyProm();
        Chip->SetContents(Sim::EepromChip::ProgrammedImage("140001", kMac, "Studio A"));
        Create();
        bool Wrote = false;
        Output = CaptureOutput([&] { Wrote = PromHandleCommand(pProm, C.Topic, C.Text); });
        EXPECT_EQ(C.Writes, Wrote) << C.What;
        // A rename costs one page, because the whole name field lies in page 126.
        EXPECT_EQ(C.Writes ? 1u : 0u, PagesWritten().size()) << C.What;
        EXPECT_EQ(std::string(C.Name), std::string(reinterpret_cast<const char*>(&Chip->Contents()[4048])))
            << C.What;
        char* pText = nullptr;
        Output = CaptureOutput([&] { pText = PromInfoBuildText(pProm); });
        ASSERT_NE(nullptr, pText) << C.What;
        // A plain search works because the expected names are ASCII without characters that JSON
        // escapes.
        EXPECT_NE(nullptr, std::strstr(pText, C.Name)) << C.What;
        std::free(pText);
    }
}

TEST_F(PromTest, SerialValidationAndTextHelpers) {
    struct Case {
        const char* Serial;
        bool Valid;
        const char* Line;
    } Cases[] = {{"123456", true, ""},
                 {nullptr, false, "EEPROM ERR: Null serial number or unit name in MakeValid().\n"},
                 {"12345", false, "EEPROM ERR: Serial number must be exactly 6 digits long.\n"},
                 {"1234567", false, "EEPROM ERR: Serial number must be exactly 6 digits long.\n"},
                 {"12a456", false, "EEPROM ERR: Serial number must consist only of digits 0-9.\n"}};
    for (const Case& C : Cases) {
        bool Valid = false;
        Output = CaptureOutput([&] { Valid = cProm::SerialNumberStringIsValid(C.Serial); });
        EXPECT_EQ(C.Valid, Valid) << (C.Serial ? C.Serial : "null");
        // The whole output is compared, so a valid serial number must print nothing.
        EXPECT_EQ(C.Line, Output);
    }
    // Zeroed because bin_to_hex writes no terminator. 'A' is 0x41 and 'z' is 0x7a, which gives
    // "417a".
    char Hex[40] = {};
    EXPECT_EQ(1, bin_to_hex("Az", Hex));
    EXPECT_STREQ("417a", Hex);
    char Untouched[4] = "xyz";
    // Nineteen characters are one over the limit, and the small buffer must stay as it was: the
    // length is checked before anything is written.
    EXPECT_EQ(0, bin_to_hex("0123456789012345678", Untouched));
    EXPECT_STREQ("xyz", Untouched);
    Output = CaptureOutput([] {
        // The two zero bytes print as "0", giving "1200"; the MAC address follows without a
        // separator, hence "120002:11" in the expected text.
        text_key_print("12\0\0", 4);
        mac_addr_print(kMac);
    });
    EXPECT_EQ("120002:11:22:33:44:55", Output);
}

// A null text is a programming error, not an empty one.
TEST(PromDeathTest, TextHelpersNeedTheirTexts) {
    // This style runs the test program anew for the dying child instead of just forking, which
    // suits a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char Out[40];
    // The pattern accepts any line number but pins the function and the failed condition.
    EXPECT_DEATH(text_key_print(nullptr, 6), "Prom:[0-9]+ text_key_print\\(\\): text != nullptr");
    EXPECT_DEATH(mac_addr_print(nullptr), "Prom:[0-9]+ mac_addr_print\\(\\): mac != nullptr");
    EXPECT_DEATH(bin_to_hex(nullptr, Out), "Prom:[0-9]+ bin_to_hex\\(\\): text != nullptr");
    EXPECT_DEATH(bin_to_hex("Az", nullptr), "Prom:[0-9]+ bin_to_hex\\(\\): out != nullptr");
}

// Both readers run only when the loop saw a message waiting.
void ReadAnEmptySocket(int (*pReader)(zloop_t*, zsock_t*, void*)) {
    // Nobody publishes on this endpoint, so no message can be waiting. The null loop does no harm,
    // as the readers' first check fails before it is used.
    zsock_t* pSocket = zsock_new_sub("inproc://prom-empty-reader", "");
    pReader(nullptr, pSocket, nullptr);
    zsock_destroy(&pSocket);
}

TEST(PromDeathTest, ReaderWokenWithoutAMessageEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The command reader fails on the null message, the system reader on the missing ZMQ_POLLIN
    // event.
    EXPECT_DEATH(ReadAnEmptySocket(JsonParseCommandMessage),
                 "PromManager:[0-9]+ JsonParseCommandMessage\\(\\): pMsg != nullptr");
    EXPECT_DEATH(ReadAnEmptySocket(JsonParseSystemMessage),
                 "PromManager:[0-9]+ JsonParseSystemMessage\\(\\)");
}

}  // namespace
