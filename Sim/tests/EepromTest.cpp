/*
 * Exercises a simulated 4096-byte I2C EEPROM with 32-byte pages at bus 1, address 0x50, through
 * real bus transfers. Time is virtual, so a write cycle stays open until the test advances the
 * clock, and a test has to do that before it reads back what it wrote. Contents live in memory or
 * in a file, and the last test lets a board description create the part instead of adding it by
 * hand.
 */
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Sim/EepromChip.h"
#include "SimTestSupport.h"

namespace {

class EepromChipTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The clock setting is shared by the process, so TearDown has to switch it back for the
        // tests that follow.
        Sim::Clock::UseVirtual(true);
        Fd = OpenBus(1);
        ASSERT_GE(Fd, 0);
    }
    void TearDown() override {
        if (Fd >= 0) Platform::Close(Fd);
        Sim::Clock::UseVirtual(false);
        SimTest::TearDown();
    }
    std::shared_ptr<Sim::EepromChip> Add(const std::string& File) {
        auto Chip = std::make_shared<Sim::EepromChip>(4096, 32, File);
        Board().AddI2cChip(1, 0x50, Chip);
        return Chip;
    }
    // Sends the address high byte first, so 0x0140 goes out as 0x01, 0x40, then reads in the same
    // transfer.
    std::vector<uint8_t> ReadAt(uint16_t Address, size_t NumBytes, int* pRc = nullptr) {
        std::vector<uint8_t> Rx;
        int Rc = WriteRead(Fd, 0x50, {static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address)},
                           NumBytes, &Rx);
        if (pRc != nullptr) *pRc = Rc;
        return Rx;
    }
    int Fd = -1;
};

TEST_F(EepromChipTest, PageWriteIsStoredAndReadBackAfterTheWriteCycle) {
    auto Chip = Add("");
    // 0x0140 is 320, a multiple of 32, so the 32 data bytes fill exactly one page without
    // wrapping.
    std::vector<uint8_t> Page = {0x01, 0x40};
    for (int i = 0; i < 32; ++i) Page.push_back(static_cast<uint8_t>(i + 1));
    ASSERT_EQ(1, WriteRead(Fd, 0x50, Page, 0, nullptr));

    // Busy: neither the poll nor a read is acknowledged.
    errno = 0;
    // The poll carries an address and no data, so it stores nothing once it is acknowledged;
    // PageWrites still counts one at the end.
    EXPECT_EQ(-1, WriteRead(Fd, 0x50, {0x0F, 0xFE}, 0, nullptr));
    EXPECT_EQ(ENXIO, errno);
    Sim::Clock::AdvanceMs(6);
    EXPECT_EQ(1, WriteRead(Fd, 0x50, {0x0F, 0xFE}, 0, nullptr));

    auto Rx = ReadAt(0x0140, 34);
    ASSERT_EQ(34u, Rx.size());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(i + 1, Rx[i]) << i;
    EXPECT_EQ(1u, Chip->PageWrites());
}

TEST_F(EepromChipTest, DataBeyondThePageWrapsToItsStart) {
    auto Chip = Add("");
    Chip->SetContents(std::vector<uint8_t>(4096, 0));
    // The page covers 0x20 to 0x3F. The write starts two bytes before its end, so the third and
    // fourth bytes land at 0x20 and 0x21, and 0x40 in the next page stays zero.
    ASSERT_EQ(1, WriteRead(Fd, 0x50, {0x00, 0x3E, 0xA1, 0xA2, 0xA3, 0xA4}, 0, nullptr));
    auto Mem = Chip->Contents();
    EXPECT_EQ(0xA1, Mem[0x3E]);
    EXPECT_EQ(0xA2, Mem[0x3F]);
    EXPECT_EQ(0xA3, Mem[0x20]);
    EXPECT_EQ(0xA4, Mem[0x21]);
    EXPECT_EQ(0x00, Mem[0x40]);
}

TEST_F(EepromChipTest, ContentsLiveInTheFileSharedByEveryProcess) {
    std::string Path = Board().SimRoot() + "/eeprom-test.bin";
    // Removes any leftover so that an earlier run cannot decide the result.
    std::remove(Path.c_str());
    uint8_t Mac[6] = {1, 2, 3, 4, 5, 6};
    auto First = Add(Path);
    First->SetInitialContents(Sim::EepromChip::ProgrammedImage("140001", Mac, "Studio A"));
    EXPECT_EQ('1', ReadAt(0, 6)[0]);
    // 0x0FD0 is 4048, the offset checked below. The trailing zero ends the text, which lets the
    // later check read it as a C string.
    ASSERT_EQ(1, WriteRead(Fd, 0x50, {0x0F, 0xD0, 'X', 'Y', 0}, 0, nullptr));

    // Another chip object on the same file, as in a second process.
    Board().RemoveI2cChip(1, 0x50);
    Sim::Clock::AdvanceMs(10);
    Add(Path);
    auto Rx = ReadAt(0, 4096);
    EXPECT_EQ(std::string("140001"), std::string(Rx.begin(), Rx.begin() + 6));
    EXPECT_EQ(std::string("XY"), std::string(reinterpret_cast<const char*>(&Rx[4048])));
    std::ifstream In(Path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(4096u, Bytes.size());
}

TEST_F(EepromChipTest, NeverReadyAndWriteProtectAreWriteFailures) {
    auto Chip = Add("");
    Chip->SetContents(std::vector<uint8_t>(4096, 0x11));
    Chip->SetWriteProtect(true);
    // A protected part still acknowledges the write, so the transfer succeeds and only the later
    // read shows that 0x11 was kept.
    ASSERT_EQ(1, WriteRead(Fd, 0x50, {0x00, 0x00, 0x99}, 0, nullptr));
    Sim::Clock::AdvanceMs(10);
    EXPECT_EQ(0x11, ReadAt(0, 1)[0]);

    Chip->SetWriteProtect(false);
    Chip->SetNeverReady(true);
    ASSERT_EQ(1, WriteRead(Fd, 0x50, {0x00, 0x00, 0x99}, 0, nullptr));
    // Even a full second, far beyond the 6 ms that end a normal cycle above, brings no
    // acknowledge.
    Sim::Clock::AdvanceMs(1000);
    EXPECT_EQ(-1, WriteRead(Fd, 0x50, {0x0F, 0xFE}, 0, nullptr));
}

TEST_F(EepromChipTest, BoardDescriptionsGiveProgrammedBlankAndCorruptParts) {
    // The corrupt serial is built in pieces: the literal is split after \x80 because a hex escape
    // would swallow the digit 1 that follows, and the sixth byte, a null, is appended separately.
    struct Case {
        const char* Contents;
        std::string Serial;
        uint8_t NameByte;
    } Cases[] = {{"programmed", "151336", 'M'},
                 {"blank", std::string(6, '\xFF'), 0xFF},
                 {"corrupt",
                  std::string("\x80"
                              "1\xC3#\xFE",
                              5) +
                      std::string(1, '\0'),
                  0xC0}};
    for (const Case& C : Cases) {
        std::string Root = Board().SimRoot();
        // Each case must take its contents from the description, not from the file the previous
        // case left.
        std::remove((Root + "/eeprom.bin").c_str());
        std::string Json = std::string(
                               "{\"base\": \"empty\", \"i2c\": {\"1\": {\"0x50\": {\"model\": \"eeprom\", "
                               "\"contents\": \"") +
                           C.Contents + "\"}}}}";
        std::string DescPath = Root + "/desc-eeprom.json";
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // before LoadJson reads it.
        std::ofstream(DescPath) << Json;
        ASSERT_FALSE(Board().LoadJson(DescPath)) << C.Contents;
        // The load rebuilt the board from an empty base, so the bus is opened afresh instead of
        // using the descriptor from before.
        Platform::Close(Fd);
        Fd = OpenBus(1);
        auto Rx = ReadAt(0, 4096);
        ASSERT_EQ(4096u, Rx.size()) << C.Contents;
        EXPECT_EQ(C.Serial, std::string(Rx.begin(), Rx.begin() + 6)) << C.Contents;
        EXPECT_EQ(C.NameByte, Rx[4048]) << C.Contents;
    }
}

}  // namespace
