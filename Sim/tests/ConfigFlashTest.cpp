/*
 * Drives a simulated SPI configuration flash through the GPIO files and the spidev ioctl, as a
 * program would. The fixture exports five lines, sets them so that the flash answers, and sends
 * each command as one SPI message. Programs and erases need a write enable first and are followed
 * by polling the status until idle. Tests check the results by reading back over SPI or by asking
 * the chip object directly. A second fixture checks which lines the default board exports and how
 * a board description adds to them.
 */
#include <linux/spi/spidev.h>

#include <memory>

#include "Sim/ConfigFlash.h"
#include "SimTestSupport.h"

namespace {

// The flash is reached the way the flash module reaches it: access lines
// exported and switched over, chip select driven by hand.
class ConfigFlashTest : public SimTest {
protected:
    // Each line has to be exported before its direction file is used, and made an output before
    // SetLines writes its level.
    void SetUp() override {
        SimTest::SetUp();
        Flash = std::make_shared<Sim::ConfigFlashChip>(1u << 20);
        Board().AddSpiChip(2, 1, Flash);
        for (unsigned Pin : {44u, 60u, 54u, 55u, 7u}) {
            WriteFile("/sys/class/gpio/export", std::to_string(Pin));
            WriteFile(PinFile(Pin, "direction"), "out");
        }
        SetLines(0, 0, 0, 1, 0);
        Fd = Platform::Open("/dev/spidev2.1", O_RDWR);
        ASSERT_GE(Fd, 0);
    }
    void TearDown() override {
        Platform::Close(Fd);
        SimTest::TearDown();
    }

    static std::string PinFile(unsigned Pin, const char* pName) {
        return "/sys/class/gpio/gpio" + std::to_string(Pin) + "/" + pName;
    }
    // A failed ASSERT leaves only this helper, not the calling test, so the test runs on after the
    // failure is recorded.
    static void WriteFile(const std::string& Path, const std::string& Text) {
        int F = Platform::Open(Path.c_str(), O_WRONLY);
        ASSERT_GE(F, 0) << Path;
        ASSERT_EQ(static_cast<ssize_t>(Text.size()), Platform::Write(F, Text.data(), Text.size())) << Path;
        Platform::Close(F);
    }
    // The arguments follow the order 44, 60, 54, 55, 7, which is not ascending; Case below uses
    // the same order.
    void SetLines(int L44, int L60, int L54, int L55, int L7) {
        const std::pair<unsigned, int> Levels[] = {{44, L44}, {60, L60}, {54, L54}, {55, L55}, {7, L7}};
        for (const auto& P : Levels) WriteFile(PinFile(P.first, "value"), P.second ? "1" : "0");
    }

    // One chip-select cycle: Out, then InBytes read in a second descriptor.
    std::vector<uint8_t> Cycle(std::vector<uint8_t> Out, size_t InBytes = 0) {
        std::vector<uint8_t> In(InBytes);
        struct spi_ioc_transfer X[2] = {};
        X[0].tx_buf = reinterpret_cast<uintptr_t>(Out.data());
        X[0].len = static_cast<uint32_t>(Out.size());
        X[1].rx_buf = reinterpret_cast<uintptr_t>(In.data());
        X[1].len = static_cast<uint32_t>(InBytes);
        // The second descriptor is sent only when there is something to read. The ioctl returns
        // the total over both, so a one-byte command with 20 bytes read gives 21.
        int Rc = InBytes > 0 ? Platform::Ioctl(Fd, SPI_IOC_MESSAGE(2), X)
                             : Platform::Ioctl(Fd, SPI_IOC_MESSAGE(1), X);
        EXPECT_EQ(static_cast<int>(Out.size() + InBytes), Rc);
        return In;
    }
    uint8_t Status() { return Cycle({0x05}, 1)[0]; }
    // Polls the status until the flash is idle; the number of busy reads.
    int WaitIdle() {
        int Busy = 0;
        while (Status() & Sim::ConfigFlashChip::StatusBusy) {
            // Gives up on the 101st busy read, so a flash that never finishes yields 101 instead
            // of hanging the test.
            if (++Busy > 100) break;
        }
        return Busy;
    }
    // The address goes out as three bytes, high byte first: 0x123456 is sent as 0x12, 0x34, 0x56.
    std::vector<uint8_t> ReadAt(uint32_t Address, size_t Bytes) {
        return Cycle({0x03, static_cast<uint8_t>(Address >> 16), static_cast<uint8_t>(Address >> 8),
                      static_cast<uint8_t>(Address)},
                     Bytes);
    }
    // Sends neither the write enable nor a status poll. Callers send 0x06 first, unless they want
    // the program ignored, and wait afterwards.
    void Program(uint32_t Address, std::vector<uint8_t> Data) {
        std::vector<uint8_t> Out = {0x02, static_cast<uint8_t>(Address >> 16),
                                    static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address)};
        Out.insert(Out.end(), Data.begin(), Data.end());
        Cycle(Out);
    }

    std::shared_ptr<Sim::ConfigFlashChip> Flash;
    int Fd = -1;
};

TEST_F(ConfigFlashTest, IdentificationNeedsEveryAccessLineAndTheChipSelect) {
    std::vector<uint8_t> Id = Cycle({0x9F}, 20);
    EXPECT_EQ((std::vector<uint8_t>{0x20, 0xBA, 0x19}), std::vector<uint8_t>(Id.begin(), Id.begin() + 3));
    struct Case {
        int L44, L60, L54, L55, L7;
    };
    // Each line left in its FPGA position, and the chip select released.
    for (const Case& C : {Case{1, 0, 0, 1, 0}, Case{0, 1, 0, 1, 0}, Case{0, 0, 1, 1, 0}, Case{0, 0, 0, 0, 0},
                          Case{0, 0, 0, 1, 1}}) {
        SetLines(C.L44, C.L60, C.L54, C.L55, C.L7);
        // Nothing answers with even one line wrong, so each byte reads as 0xFF.
        EXPECT_EQ(std::vector<uint8_t>(20, 0xFF), Cycle({0x9F}, 20))
            << C.L44 << C.L60 << C.L54 << C.L55 << C.L7;
    }
    // Back to the working position, as the capacity check below needs an answer.
    SetLines(0, 0, 0, 1, 0);
    Flash->SetCapacityCode(0x18);
    EXPECT_EQ(0x18, Cycle({0x9F}, 3)[2]);
}

TEST_F(ConfigFlashTest, PageProgramNeedsTheLatchClearsOnlyBitsAndWrapsInItsPage) {
    Program(0x100, {0x00});  // no write enable: ignored
    EXPECT_EQ(0xFF, ReadAt(0x100, 1)[0]);
    EXPECT_EQ(0u, Flash->PagePrograms());

    Cycle({0x06});
    // The equality also shows that the busy bit is clear: write enable alone starts nothing.
    EXPECT_EQ(Sim::ConfigFlashChip::StatusWriteEnabled, Status() & 0x03);
    // The first two bytes fill 0x1FE and 0x1FF; the 256-byte page ends there, so the third lands
    // at 0x100.
    Program(0x1FE, {0x12, 0x34, 0x56});  // the third byte wraps to the page start
    EXPECT_GT(WaitIdle(), 0);
    // A finished program clears the latch, which is why each later program or erase sends 0x06
    // again.
    EXPECT_EQ(0, Status() & Sim::ConfigFlashChip::StatusWriteEnabled);
    EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34}), ReadAt(0x1FE, 2));
    EXPECT_EQ(0x56, ReadAt(0x100, 1)[0]);

    Cycle({0x06});
    Program(0x1FE, {0xF0});  // NOR programming only clears bits
    WaitIdle();
    // Old and new bits are ANDed: 0x12 & 0xF0 is 0x10.
    EXPECT_EQ(0x10, ReadAt(0x1FE, 1)[0]);
}

TEST_F(ConfigFlashTest, BusyFlashAnswersOnlyItsStatus) {
    Cycle({0x06});
    Cycle({0xC7});
    ASSERT_EQ(Sim::ConfigFlashChip::StatusBusy, Status() & Sim::ConfigFlashChip::StatusBusy);
    // Other commands get no answer during the erase, so even the identification reads as 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(3, 0xFF), Cycle({0x9F}, 3));
    Cycle({0x06});
    Program(0, {0x00});  // ignored while the erase runs
    WaitIdle();
    EXPECT_EQ(0xFF, ReadAt(0, 1)[0]);
    EXPECT_EQ(0u, Flash->PagePrograms());

    Flash->SetStuckBusy(true);
    // Stuck busy prolongs an operation that has started but does not make an idle flash busy.
    EXPECT_EQ(0, WaitIdle());  // nothing started yet
    Cycle({0x06});
    Cycle({0xC7});
    // 101 is the value at which WaitIdle gives up.
    EXPECT_EQ(101, WaitIdle());
    Flash->SetStuckBusy(false);
    EXPECT_EQ(1, WaitIdle());
}

TEST_F(ConfigFlashTest, SectorAndBulkErase) {
    // Poke changes bytes directly, without a latch. The four addresses sit on either side of the
    // erase limits: the last byte before the sector, its first byte, the first byte after the
    // subsector, and the start of the next sector.
    Flash->Poke(0x0FFFF, 0x00);
    Flash->Poke(0x10000, 0x00);
    Flash->Poke(0x11000, 0x00);
    Flash->Poke(0x20000, 0x00);
    Cycle({0x06});
    // The address need not be aligned: 0x010010 is rounded down to the 4 KiB subsector at 0x10000.
    Cycle({0x20, 0x01, 0x00, 0x10});  // subsector 0x10000..0x10FFF
    WaitIdle();
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0xFF}), ReadAt(0x0FFFF, 2));
    EXPECT_EQ(0x00, ReadAt(0x11000, 1)[0]);
    Cycle({0x06});
    // Here 0x012345 selects the whole 64 KiB sector, so 0x11000 is erased while 0x20000 keeps its
    // 0x00.
    Cycle({0xD8, 0x01, 0x23, 0x45});  // sector 0x10000..0x1FFFF
    WaitIdle();
    EXPECT_EQ(0xFF, ReadAt(0x11000, 1)[0]);
    EXPECT_EQ(0x00, ReadAt(0x20000, 1)[0]);
    Cycle({0x06});
    Cycle({0xC7});
    WaitIdle();
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF}), ReadAt(0x0FFFF, 2));
    EXPECT_EQ(0xFF, ReadAt(0x20000, 1)[0]);
    EXPECT_EQ(3u, Flash->Erases());
}

// A process that opens the board must not pay for a whole erased flash: only
// blocks that hold something other than the erased value are kept.
TEST_F(ConfigFlashTest, ErasedBlocksCostNothingAndComeBackAfterAnErase) {
    // Takes the place of the fixture's flash at the same bus and chip select, so the helpers now
    // talk to Full through the descriptor that is already open.
    auto Full = std::make_shared<Sim::ConfigFlashChip>();
    Board().AddSpiChip(2, 1, Full);
    EXPECT_EQ(0u, Full->BlocksInUse());
    // Two bytes below the size, so the two programmed bytes just fit.
    const uint32_t Last = static_cast<uint32_t>(Sim::ConfigFlashChip::DefaultBytes - 2);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF}), ReadAt(Last, 2));
    Cycle({0x06});
    Program(0x123456, {0xFF, 0xFF});  // all ones changes nothing
    WaitIdle();
    EXPECT_EQ(0u, Full->BlocksInUse());
    Cycle({0x06});
    Program(Last, {0xA5, 0x3C});
    WaitIdle();
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xA5, 0x3C}), ReadAt(Last - 1, 3));
    EXPECT_EQ(1u, Full->BlocksInUse());
    Cycle({0x06});
    // The low address byte may be 0x00, since any address inside the subsector selects it.
    Cycle({0x20, static_cast<uint8_t>(Last >> 16), static_cast<uint8_t>(Last >> 8), 0x00});
    WaitIdle();
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF}), ReadAt(Last, 2));
    // Erasing the only programmed bytes returns the count to zero: the block is dropped, not kept
    // full of 0xFF.
    EXPECT_EQ(0u, Full->BlocksInUse());
}

TEST_F(ConfigFlashTest, ProtectedFlashIgnoresProgramAndEraseAndKeepsTheLatch) {
    Flash->Poke(0x40, 0x00);
    Flash->SetProtected(true);
    EXPECT_NE(0, Status() & Sim::ConfigFlashChip::StatusProtectBits);
    Cycle({0x06});
    Cycle({0xC7});
    // The refused erase never starts, so there is not a single busy read.
    EXPECT_EQ(0, WaitIdle());
    Program(0x80, {0x00});
    // A refused command does not use up the latch. The status write below relies on this, as it
    // sends no new 0x06.
    EXPECT_EQ(Sim::ConfigFlashChip::StatusWriteEnabled, Status() & 0x03);
    EXPECT_EQ((std::vector<uint8_t>{0x00}), ReadAt(0x40, 1));
    EXPECT_EQ(0xFF, ReadAt(0x80, 1)[0]);
    // Clearing the protection through the status register lets it erase.
    Cycle({0x01, 0x00});
    WaitIdle();
    EXPECT_EQ(0, Status() & Sim::ConfigFlashChip::StatusProtectBits);
    // The status write used the latch, so the erase needs its own write enable.
    Cycle({0x06});
    Cycle({0xC7});
    WaitIdle();
    EXPECT_EQ(0xFF, ReadAt(0x40, 1)[0]);
}

TEST_F(ConfigFlashTest, DescriptionSetsCapacityProtectionAndBytes) {
    json_error_t Error;
    json_t* pDesc =
        json_loads(R"({"capacity": "0x18", "protected": true, "bytes": {"25600": 0}})", 0, &Error);
    ASSERT_NE(nullptr, pDesc);
    EXPECT_FALSE(Flash->UpdateFromJson(pDesc));
    json_decref(pDesc);
    EXPECT_EQ(0x18, Cycle({0x9F}, 3)[2]);
    EXPECT_NE(0, Status() & Sim::ConfigFlashChip::StatusProtectBits);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x00, 0xFF}), ReadAt(25599, 3));
}

}  // namespace

namespace {

// Reads at most 64 bytes and gives an empty string if the file cannot be opened. The newline is
// kept, so expected texts end in one.
std::string FileOf(const std::string& Path) {
    std::string Text;
    if (FILE* f = std::fopen(Path.c_str(), "r")) {
        char Buf[64];
        size_t N = std::fread(Buf, 1, sizeof(Buf), f);
        Text.assign(Buf, N);
        std::fclose(f);
    }
    return Text;
}

using FlashLinesTest = SimTest;

// The platform exports the flash's lines at boot in their FPGA positions; a
// line already exported keeps what a program made of it.
TEST_F(FlashLinesTest, DefaultBoardExportsTheFlashLines) {
    Board().LoadDefault();
    const std::string Dir = Board().SimRoot() + "/sys/class/gpio/gpio";
    struct Line {
        unsigned Pin;
        const char* pDirection;
        int Level;
    };
    for (const Line& L : {Line{44, "in\n", 1}, Line{54, "out\n", 1}, Line{55, "out\n", 0},
                          Line{60, "out\n", 1}, Line{7, "out\n", 1}}) {
        EXPECT_EQ(L.pDirection, FileOf(Dir + std::to_string(L.Pin) + "/direction")) << L.Pin;
        EXPECT_EQ(L.Level, Board().GpioLevel(L.Pin)) << L.Pin;
    }
    int Fd = Platform::Open("/sys/class/gpio/gpio55/value", O_WRONLY);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(1, Platform::Write(Fd, "1", 1));
    Platform::Close(Fd);
    const std::string Path = Board().SimRoot() + "/board.json";
    FILE* f = std::fopen(Path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs(R"({"gpio_exports": {"55": "low", "61": "high"}})", f);
    std::fclose(f);
    // LoadJson returns false on success and true when it refuses the description.
    ASSERT_FALSE(Board().LoadJson(Path));
    EXPECT_EQ(1, Board().GpioLevel(55));
    EXPECT_EQ(1, Board().GpioLevel(61));
    std::remove(Path.c_str());
    // A line that is not a processor line, or a direction the kernel does not know, refuses the description.
    for (const char* pBad : {R"({"gpio_exports": {"160": "in"}})", R"({"gpio_exports": {"5": "up"}})"}) {
        f = std::fopen(Path.c_str(), "w");
        std::fputs(pBad, f);
        std::fclose(f);
        EXPECT_TRUE(Board().LoadJson(Path)) << pBad;
    }
    std::remove(Path.c_str());
}

}  // namespace
