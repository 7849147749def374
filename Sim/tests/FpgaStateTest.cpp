// The FPGA's state document follows the registers it shows, and only those.
#include <linux/spi/spidev.h>

#include <cstring>
#include <memory>

#include "Contracts/FpgaRegs.h"
#include "Sim/AudioChips.h"
#include "SimTestSupport.h"

namespace {

// StateBuilds counts how often the chip has built its state document, so the tests compare that
// counter before and after register writes instead of looking at the document.
class FpgaStateTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Fpga = std::make_shared<Sim::FpgaChip>();
        Board().AddSpiChip(2, 0, Fpga);
        Fd = Platform::Open("/dev/spidev2.0", O_RDWR);
        ASSERT_GE(Fd, 0);
        // The first cycle publishes the chip's initial state.
        Write(FpgaRegs::BankSelect, 0);
        // Later tests rely on the initial build being over; otherwise their first write would be
        // charged with it.
        ASSERT_EQ(Fpga->StateBuilds(), 1u);
    }
    void TearDown() override {
        Platform::Close(Fd);
        SimTest::TearDown();
    }
    // The register number goes out without the top bit that marks a read, and rx_buf stays null
    // because nothing is read back. A failed assertion here leaves only this helper, not the test
    // that called it.
    void Write(uint8_t Register, uint8_t Value) {
        uint8_t Tx[2] = {Register, Value};
        struct spi_ioc_transfer Xfer;
        std::memset(&Xfer, 0, sizeof Xfer);
        Xfer.tx_buf = reinterpret_cast<uintptr_t>(Tx);
        Xfer.len = 2;
        ASSERT_EQ(2, Platform::Ioctl(Fd, SPI_IOC_MESSAGE(1), &Xfer));
    }
    std::shared_ptr<Sim::FpgaChip> Fpga;
    int Fd = -1;
};

TEST_F(FpgaStateTest, SelectAndMapWritesBuildNothing) {
    const uint64_t Before = Fpga->StateBuilds();
    // Bank select, delay and trim maps, the meter, phase and loudness
    // selects: written every cycle.
    for (uint8_t Register : {0x0F, 0x48, 0x4A, 0x76, 0x7B, 0x69})
        for (int Value = 0; Value < 40; ++Value) Write(Register, static_cast<uint8_t>(Value));
    // Six registers with 40 values each make 240 writes, nearly all of them changing the register,
    // so the count stays put because these registers are not shown and not because the values
    // repeat.
    EXPECT_EQ(Fpga->StateBuilds(), Before);
}

struct ShownCase {
    uint8_t Register;
    uint8_t Value;
};

// Each case runs with a newly made chip from SetUp, so no case inherits a register value from the
// one before.
class FpgaShownRegister : public FpgaStateTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(FpgaShownRegister, ChangeBuildsOnceAndRepeatBuildsNothing) {
    const ShownCase C = GetParam();
    const uint64_t Before = Fpga->StateBuilds();
    // The case value has to differ from the register's initial value, or this first write would
    // count as a repeat.
    Write(C.Register, C.Value);
    EXPECT_EQ(Fpga->StateBuilds(), Before + 1);
    Write(C.Register, C.Value);
    EXPECT_EQ(Fpga->StateBuilds(), Before + 1);
}

// Router, audio control, clock select, AES control, XLR mute, reference and
// master gains.
INSTANTIATE_TEST_SUITE_P(
    Registers, FpgaShownRegister,
    ::testing::Values(ShownCase{FpgaRegs::OutputRouter, 0x03}, ShownCase{FpgaRegs::OutputRouter + 3, 0xC0},
                      ShownCase{FpgaRegs::AudioControl, 0x01}, ShownCase{FpgaRegs::ClockSelect, 0x02},
                      ShownCase{FpgaRegs::AesControl, 0x08}, ShownCase{FpgaRegs::BsControl, 0x80},
                      ShownCase{FpgaRegs::ReferenceLevel, 0x40},
                      ShownCase{FpgaRegs::ReferenceLevel + 1, 0x01}, ShownCase{FpgaRegs::MasterLeft, 0x20},
                      ShownCase{FpgaRegs::MasterRight + 1, 0x11}, ShownCase{FpgaRegs::GlobalControl, 0x10},
                      ShownCase{FpgaRegs::DolbySource, 0x80}, ShownCase{FpgaRegs::MadiSelects + 3, 0x07},
                      ShownCase{FpgaRegs::BsBypassSdiA, 0x01}, ShownCase{FpgaRegs::BsBypassAes, 0x02}));

TEST_F(FpgaStateTest, BankTrimAndDelayDataBuildWhenTheyChange) {
    Write(FpgaRegs::BankSelect, 0);
    // Count follows the expected total: ++Count demands exactly one more build, and plain Count
    // demands none.
    uint64_t Count = Fpga->StateBuilds();
    // The window shows the bank selected last, so the column number is the offset from BankWindow.
    Write(FpgaRegs::BankWindow + 3, 5);  // bank 0 column 3
    EXPECT_EQ(Fpga->StateBuilds(), ++Count);
    // 0x48 selects the delay and 0x49 carries its value. The select builds nothing, so the pair
    // adds one build.
    Write(0x48, 2);
    Write(0x49, 7);  // delay 2
    EXPECT_EQ(Fpga->StateBuilds(), ++Count);
    Write(0x4A, 1);
    Write(0x4B, 0x40);  // trim low byte of channel 0
    EXPECT_EQ(Fpga->StateBuilds(), ++Count);
    // The same value goes to the trim byte still selected, so nothing changes.
    Write(0x4B, 0x40);
    EXPECT_EQ(Fpga->StateBuilds(), Count);
    // Reads the chip directly, to confirm that the builds counted above came from data stored in
    // the intended places.
    EXPECT_EQ(Fpga->Delay(2), 7);
    EXPECT_EQ(Fpga->BankColumn(0, 3), 5);
}

}  // namespace
