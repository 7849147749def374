/*
 * Runs cFpgaFlash against a simulated board and checks it from three sides: the return codes, the
 * words left in the progress file, and what the simulated chip holds or was asked to do. The
 * fixture gives each test a fresh board, the chip on bus 2, chip select 1, and a flash object that
 * is not yet open, so a test calls DevOpen itself. Faults are set on the chip or the board, such
 * as protection, a stuck busy bit or a missing device.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FpgaFlash.h"
#include "Sim/ConfigFlash.h"
#include "Sim/SimBoard.h"

namespace {

// Rebuilds each word from its low byte up. Trailing bytes short of a full word are dropped, and a
// missing file gives an empty list. The top byte is widened to unsigned first, since shifting 0xDE
// by 24 does not fit a signed int.
std::vector<uint32_t> Words(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::vector<uint32_t> Out;
    uint8_t B[4];
    while (In.read(reinterpret_cast<char*>(B), 4))
        Out.push_back(B[0] | (B[1] << 8) | (B[2] << 16) | (static_cast<uint32_t>(B[3]) << 24));
    return Out;
}

// Neighbouring bytes differ by 7, so data shifted by one byte would not match. With the same seed,
// a shorter pattern is the beginning of a longer one.
std::vector<uint8_t> Pattern(size_t Bytes, uint8_t Seed) {
    std::vector<uint8_t> Data(Bytes);
    for (size_t i = 0; i < Bytes; ++i) Data[i] = static_cast<uint8_t>(i * 7 + Seed);
    return Data;
}

class FpgaFlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        Board().Reset();
        Board().LoadDefault();
        // The cast gives null if another kind of chip sits at this position; the assertion then
        // stops the test before Chip is used.
        Chip = std::dynamic_pointer_cast<Sim::ConfigFlashChip>(Board().GetSpiChip(2, 1));
        ASSERT_NE(nullptr, Chip);
        Dir = Board().SimRoot();
        ProgressPath = Dir + "/progress";
        Flash = std::make_unique<cFpgaFlash>(ProgressPath);
    }
    void TearDown() override {
        // The flash object goes first, so its descriptors are closed before the board they belong
        // to is reset.
        Flash.reset();
        Board().Reset();
    }
    static Sim::Board& Board() { return Sim::Board::Instance(); }

    std::string File(const std::string& Name, const std::vector<uint8_t>& Data) {
        std::string Path = Dir + "/" + Name;
        // The temporary stream is closed at the end of this statement, so the data is in the file
        // before the path is returned.
        std::ofstream(Path, std::ios::binary)
            .write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
        return Path;
    }
    // GPIO writes of the journal as "pin:text" in order.
    std::vector<std::string> LineWrites() {
        std::vector<std::string> Out;
        for (const auto& E : Board().GetJournal().Entries()) {
            if (E.Kind != Sim::XferKind::GpioWrite) continue;
            // Cuts the pin number out of the path: a 0 written to /sys/class/gpio/gpio44/value
            // becomes "44:0", and "out" written to its direction file becomes "44:dir=out".
            std::string Pin = E.Device.substr(std::string("/sys/class/gpio/gpio").size());
            Pin = Pin.substr(0, Pin.find('/'));
            std::string What = E.Device.find("direction") != std::string::npos ? "dir=" : "";
            Out.push_back(Pin + ":" + What + std::string(E.Tx.begin(), E.Tx.end()));
        }
        return Out;
    }

    std::shared_ptr<Sim::ConfigFlashChip> Chip;
    std::unique_ptr<cFpgaFlash> Flash;
    std::string Dir;
    std::string ProgressPath;
};

TEST_F(FpgaFlashTest, OpenAndCloseSwitchTheFlashLinesInOrder) {
    Board().GetJournal().Clear();
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    EXPECT_EQ((std::vector<std::string>{"44:dir=out", "44:0", "60:0", "54:0", "55:1", "7:1"}), LineWrites());
    EXPECT_EQ(FR_OK, Flash->DevId());
    // Drops the chip-select writes that DevId made, so only those of DevClose are compared.
    Board().GetJournal().Clear();
    ASSERT_EQ(FR_OK, Flash->DevClose());
    EXPECT_EQ((std::vector<std::string>{"7:1", "55:0", "44:1", "60:1", "54:1"}), LineWrites());
    // Back in the FPGA's hands the flash no longer answers.
    EXPECT_EQ(FR_WRONG_DEVICE, Flash->DevId());
}

TEST_F(FpgaFlashTest, IdentificationNeedsTheCapacityCode) {
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    testing::internal::CaptureStdout();
    EXPECT_EQ(FR_OK, Flash->DevId());
    EXPECT_EQ("MFG ID  : 20 MFG TYPE: BA MEM SIZE: 19\nMEM SIZE 256Mb 19\n",
              testing::internal::GetCapturedStdout());
    // The manufacturer and type stay the same, so the refusal comes from the capacity byte alone,
    // and the second output line is missing.
    Chip->SetCapacityCode(0x18);
    testing::internal::CaptureStdout();
    EXPECT_EQ(FR_WRONG_DEVICE, Flash->DevId());
    EXPECT_EQ("MFG ID  : 20 MFG TYPE: BA MEM SIZE: 18\n", testing::internal::GetCapturedStdout());
}

TEST_F(FpgaFlashTest, EraseProgramVerifyLeaveTheirWordsAndTheFileInTheFlash) {
    // A leftover of an earlier run must not stay in front of this run's words.
    File("progress", {1, 2, 3, 4, 5, 6, 7, 8});
    // A cleared byte outside the image makes the erase visible: it can only read 0xFF again if the
    // whole chip was erased.
    Chip->Poke(5000, 0x00);
    std::vector<uint8_t> Data = Pattern(1000, 3);
    std::string Path = File("image.bit", Data);
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    EXPECT_TRUE(Words(ProgressPath).empty());
    EXPECT_EQ(FR_OK, Flash->Erase());
    EXPECT_EQ(0xFF, Chip->ByteAt(5000));
    EXPECT_EQ(FR_OK, Flash->Program(Path.c_str()));
    // 1000 bytes are three full pages and one of 232 bytes.
    EXPECT_EQ(4u, Chip->PagePrograms());
    for (size_t i = 0; i < Data.size(); ++i) ASSERT_EQ(Data[i], Chip->ByteAt(i)) << i;
    EXPECT_EQ(0xFF, Chip->ByteAt(1000));  // the short last page is padded as erased
    EXPECT_EQ(FR_OK, Flash->Verify(Path.c_str(), true));
    EXPECT_EQ((std::vector<uint32_t>{FP_ERASE_STARTED, FP_DONE, FP_PROGRAM_STARTED, FP_DONE,
                                     FP_VERIFY_STARTED, FP_DONE}),
              Words(ProgressPath));
}

TEST_F(FpgaFlashTest, VerifyComparesWithTheFileItIsGiven) {
    std::vector<uint8_t> Data = Pattern(700, 9);
    std::string Good = File("good.bit", Data);
    // Byte 650 is 2 * 256 + 138, hence page 2 and offset 138 in the expected output.
    Data[650] ^= 0x01;
    std::string Bad = File("bad.bit", Data);
    std::string Longer = File("longer.bit", Pattern(800, 9));
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    ASSERT_EQ(FR_OK, Flash->Program(Good.c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(FR_VERIFY_FAILED, Flash->Verify(Bad.c_str(), true));
    std::string Out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, Out.find("Verify Error Page: 2 file: "));
    EXPECT_NE(std::string::npos, Out.find("@offset 138 \n"));
    // The first 700 bytes agree. At byte 700 the longer file has 0x2D where the flash holds the
    // 0xFF padding, so the verify fails.
    EXPECT_EQ(FR_VERIFY_FAILED, Flash->Verify(Longer.c_str(), false));
    EXPECT_EQ(FR_OK, Flash->Verify(Good.c_str(), false));
    EXPECT_EQ(FR_NO_FILE, Flash->Verify((Dir + "/missing.bit").c_str(), false));
    // One pair of words for the program run and one for each of three verify runs. The missing
    // file adds none, because it is refused before the start word.
    EXPECT_EQ((std::vector<uint32_t>{FP_PROGRAM_STARTED, FP_DONE, FP_VERIFY_STARTED, FP_VERIFY_FAILED,
                                     FP_VERIFY_STARTED, FP_VERIFY_FAILED, FP_VERIFY_STARTED, FP_DONE}),
              Words(ProgressPath));
}

TEST_F(FpgaFlashTest, MissingAndOversizedFilesAreRefusedBeforeTheFlashIsTouched) {
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    EXPECT_EQ(FR_NO_FILE, Flash->Program((Dir + "/missing.bit").c_str()));
    EXPECT_EQ(FR_NO_FILE, Flash->ChkPgmFile((Dir + "/missing.bit").c_str()));
    EXPECT_TRUE(Words(ProgressPath).empty());
    // One byte more than three address bytes reach, and exactly that much.
    std::string Big = Dir + "/big.bit";
    // truncate grows the one-byte file to 16777217 bytes that all read as zero, without writing
    // them out. Any page programmed from it would show as 0x00 in the flash.
    ASSERT_EQ(0, ::truncate(File("big.bit", {0x00}).c_str(),
                            static_cast<off_t>(cFpgaFlash::MAX_PAGES * cFpgaFlash::PAGE_BYTES + 1)));
    EXPECT_EQ(FR_PROGRAM_FAILED, Flash->Program(Big.c_str()));
    EXPECT_EQ(FR_VERIFY_FAILED, Flash->Verify(Big.c_str(), false));
    EXPECT_EQ(0u, Chip->PagePrograms());
    EXPECT_EQ(0xFF, Chip->ByteAt(0));
    EXPECT_EQ(
        (std::vector<uint32_t>{FP_PROGRAM_STARTED, FP_PROGRAM_FAILED, FP_VERIFY_STARTED, FP_VERIFY_FAILED}),
        Words(ProgressPath));
    // This check only opens the file, so the size does not matter to it.
    EXPECT_EQ(FR_OK, Flash->ChkPgmFile(Big.c_str()));
}

TEST_F(FpgaFlashTest, BlankCheckCoversTheFirstFourMebibytes) {
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    // 16384 * 256 = 4194304 is the first address after the checked range, so this byte must not be
    // noticed.
    Chip->Poke(16384 * 256, 0x00);  // beyond the checked part
    EXPECT_EQ(FR_OK, Flash->BlankCheck());
    // A single cleared bit in the middle of page 100 is enough to fail.
    Chip->Poke(100 * 256 + 17, 0xFE);
    EXPECT_EQ(FR_BLANK_FAILED, Flash->BlankCheck());
    EXPECT_EQ((std::vector<uint32_t>{FP_BLANK_STARTED, FP_DONE, FP_BLANK_STARTED, FP_BLANK_FAILED}),
              Words(ProgressPath));
}

TEST_F(FpgaFlashTest, ProtectedFlashFailsEraseAndProgramWithTheirWords) {
    std::string Path = File("image.bit", Pattern(300, 1));
    // This byte would turn to 0xFF if the erase were carried out; that it keeps its value shows
    // the command never took effect.
    Chip->Poke(10, 0x00);
    Chip->SetProtected(true);
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    // Both operations stop in EnableWrite, before their own opcode is sent, yet each still leaves
    // its start and failure words.
    EXPECT_EQ(FR_ERASE_FAILED, Flash->Erase());
    EXPECT_EQ(FR_PROGRAM_FAILED, Flash->Program(Path.c_str()));
    EXPECT_EQ(0x00, Chip->ByteAt(10));
    EXPECT_EQ(0u, Chip->PagePrograms());
    EXPECT_EQ(
        (std::vector<uint32_t>{FP_ERASE_STARTED, FP_ERASE_FAILED, FP_PROGRAM_STARTED, FP_PROGRAM_FAILED}),
        Words(ProgressPath));
}

TEST_F(FpgaFlashTest, BusyPollingEndsAtItsTimeLimit) {
    // The limits are measured on the simulated clock, so the two seconds of the erase limit need
    // not pass in real time.
    Sim::Clock::UseVirtual(true);
    std::string Path = File("image.bit", Pattern(300, 1));
    Flash->SetTimeLimits(50, 2000);
    ASSERT_EQ(FR_OK, Flash->DevOpen());
    Chip->SetStuckBusy(true);
    uint64_t Start = Sim::Clock::NowNs();
    EXPECT_EQ(FR_PROGRAM_FAILED, Flash->Program(Path.c_str()));
    uint64_t AfterProgram = Sim::Clock::NowNs();
    // At least the 50 ms limit, in nanoseconds. The upper bound leaves 10 ms for the last poll,
    // which comes at 100 microsecond steps.
    EXPECT_GE(AfterProgram - Start, 50000000u);
    EXPECT_LT(AfterProgram - Start, 60000000u);
    // The 300-byte file has two pages; the second is never sent because the wait for the first one
    // fails.
    EXPECT_EQ(1u, Chip->PagePrograms());  // stopped at the first page
    // EnableWrite does not look at the busy bit, so the erase gets as far as its own wait and uses
    // up its separate limit of 2000 ms.
    EXPECT_EQ(FR_ERASE_FAILED, Flash->Erase());
    EXPECT_GE(Sim::Clock::NowNs() - AfterProgram, 2000000000u);
    EXPECT_EQ(
        (std::vector<uint32_t>{FP_PROGRAM_STARTED, FP_PROGRAM_FAILED, FP_ERASE_STARTED, FP_ERASE_FAILED}),
        Words(ProgressPath));
}

TEST_F(FpgaFlashTest, OpenFailuresAreReported) {
    Board().SetDevicePresent("/dev/spidev2.1", false);
    // Cleared so that the ENOENT below can only come from this call.
    errno = 0;
    EXPECT_EQ(-1, Flash->DevOpen());
    EXPECT_EQ(ENOENT, errno);
    Board().SetDevicePresent("/dev/spidev2.1", true);

    // Opening with O_CREAT creates a file but not its folders, so the progress file cannot be made
    // although the SPI device opens.
    cFpgaFlash NoProgress(Dir + "/no/such/folder/progress");
    EXPECT_EQ(FR_NO_PROGRESS_FILE, NoProgress.DevOpen());
    EXPECT_EQ(FR_NO_PROGRESS_FILE, NoProgress.Erase());
    EXPECT_EQ(FR_NO_PROGRESS_FILE, NoProgress.BlankCheck());
    // Nothing is opened before DevOpen.
    cFpgaFlash Unopened(ProgressPath);
    EXPECT_EQ(FR_NO_PROGRESS_FILE, Unopened.Erase());
    // The identification that could not be read is still shown.
    testing::internal::CaptureStdout();
    // Without an SPI descriptor the command fails before anything is read, so the zeroed buffer is
    // what gets printed and the capacity does not match.
    EXPECT_EQ(FR_WRONG_DEVICE, Unopened.DevId());
    EXPECT_EQ("MFG ID  : 00 MFG TYPE: 00 MEM SIZE: 00\n", testing::internal::GetCapturedStdout());
}

}  // namespace
