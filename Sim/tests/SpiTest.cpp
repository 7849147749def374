#include <linux/spi/spidev.h>

#include <cstring>

#include "SimTestSupport.h"

namespace {

class SpiTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Fpga = std::make_shared<Sim::SpiRegisterFileChip>(128, 0x80);
        Board().AddSpiChip(2, 0, Fpga);
        Fd = Platform::Open("/dev/spidev2.0", O_RDWR);
        ASSERT_GE(Fd, 0);
    }
    void TearDown() override {
        Platform::Close(Fd);
        SimTest::TearDown();
    }

    // The two-descriptor read of one register block, as the library does it.
    int ReadRegs(int Device, uint8_t Map, uint8_t* pOut, uint32_t NumBytes, uint8_t* pRx0 = nullptr) {
        uint8_t Tx0[1] = {static_cast<uint8_t>(Map | 0x80)};
        uint8_t Rx0[1] = {0x55};
        struct spi_ioc_transfer Xfer[2];
        std::memset(Xfer, 0, sizeof(Xfer));
        Xfer[0].tx_buf = reinterpret_cast<uintptr_t>(Tx0);
        Xfer[0].rx_buf = reinterpret_cast<uintptr_t>(Rx0);
        Xfer[0].len = 1;
        Xfer[1].tx_buf = 0;  // zeros
        Xfer[1].rx_buf = reinterpret_cast<uintptr_t>(pOut);
        Xfer[1].len = NumBytes;
        int Rc = Platform::Ioctl(Device, SPI_IOC_MESSAGE(2), Xfer);
        if (pRx0 != nullptr) *pRx0 = Rx0[0];
        return Rc;
    }
    int WriteBytes(int Device, std::vector<uint8_t> Tx) {
        struct spi_ioc_transfer Xfer;
        std::memset(&Xfer, 0, sizeof(Xfer));
        Xfer.tx_buf = reinterpret_cast<uintptr_t>(Tx.data());
        Xfer.len = static_cast<uint32_t>(Tx.size());
        return Platform::Ioctl(Device, SPI_IOC_MESSAGE(1), &Xfer);
    }
    std::shared_ptr<Sim::SpiRegisterFileChip> Fpga;
    int Fd = -1;
};

TEST_F(SpiTest, TwoDescriptorsAreOneChipSelectCycle) {
    ASSERT_EQ(4, WriteBytes(Fd, {0x10, 0x01, 0x02, 0x03}));
    EXPECT_EQ(0x01, Fpga->Get(0x10));
    EXPECT_EQ(0x03, Fpga->Get(0x12));
    uint8_t Out[3] = {0, 0, 0};
    // The ioctl counts the bytes of every descriptor.
    ASSERT_EQ(4, ReadRegs(Fd, 0x10, Out, 3));
    EXPECT_EQ(0x01, Out[0]);
    EXPECT_EQ(0x02, Out[1]);
    EXPECT_EQ(0x03, Out[2]);

    auto Entries = Log().For("/dev/spidev2.0");
    ASSERT_EQ(3u, Entries.size());
    EXPECT_EQ(Entries[1].Transfer, Entries[2].Transfer);
    EXPECT_EQ((std::vector<uint8_t>{0x90}), Entries[1].Tx);
    // Descriptor 1 had no transmit buffer: zeros went out.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0}), Entries[2].Tx);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), Entries[2].Rx);
}

TEST_F(SpiTest, ReadOnlyRegisterKeepsItsValue) {
    Fpga->Set(0x05, 0x42);
    Fpga->SetReadOnly(0x05);
    ASSERT_EQ(3, WriteBytes(Fd, {0x04, 0x11, 0x22}));
    EXPECT_EQ(0x11, Fpga->Get(0x04));
    EXPECT_EQ(0x42, Fpga->Get(0x05));
}

TEST_F(SpiTest, ChipSelectWithoutChipReadsFloatingHigh) {
    int Flash = Platform::Open("/dev/spidev2.1", O_RDWR);
    ASSERT_GE(Flash, 0);
    uint8_t Out[2] = {0, 0};
    uint8_t Rx0 = 0;
    EXPECT_EQ(3, ReadRegs(Flash, 0x00, Out, 2, &Rx0));
    EXPECT_EQ(0xFF, Out[0]);
    EXPECT_EQ(0xFF, Out[1]);
    EXPECT_EQ(0xFF, Rx0);
    Platform::Close(Flash);
    errno = 0;
    EXPECT_EQ(-1, Platform::Open("/dev/spidev1.0", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(SpiTest, ZeroDescriptorsDoNothing) {
    EXPECT_EQ(0, Platform::Ioctl(Fd, SPI_IOC_MESSAGE(0), nullptr));
    EXPECT_EQ(0u, Log().Size());
}

}  // namespace
