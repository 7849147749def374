/*
 * Arms faults on the simulated board and checks how the next I2C and SPI transfers fail or return
 * altered data. A fault is tied to a device, optionally to one address, and to a count that
 * matching transfers use up. The errno, the data read, the chip's own registers and the transfer
 * journal together show that a fault touches the transfer and not the chip.
 */
#include <linux/spi/spidev.h>

#include <cstring>

#include "SimTestSupport.h"

namespace {

// Two chips share the bus so that a test can show which address a fault reaches. Register 0x01 of
// the first holds 0x5A as the known value.
class FaultTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Chip = std::make_shared<Sim::RegisterFileChip>();
        Chip->Set(0x01, 0x5A);
        Board().AddI2cChip(1, 0x20, Chip);
        Board().AddI2cChip(1, 0x21, std::make_shared<Sim::RegisterFileChip>());
        Fd = OpenBus(1);
        ASSERT_GE(Fd, 0);
    }
    void TearDown() override {
        Platform::Close(Fd);
        SimTest::TearDown();
    }
    // errno of a one-register read of the address, 0 on success.
    int ReadErrno(uint16_t Address, uint8_t* pValue = nullptr) {
        std::vector<uint8_t> Rx;
        errno = 0;
        int Rc = WriteRead(Fd, Address, {0x01}, 1, &Rx);
        if (pValue != nullptr) *pValue = Rx[0];
        return Rc < 0 ? errno : 0;
    }
    std::shared_ptr<Sim::RegisterFileChip> Chip;
    int Fd = -1;
};

TEST_F(FaultTest, FailNextTransfersThenSucceed) {
    Board().FailNextTransfers("/dev/i2c-1", 0x20, 2, EREMOTEIO);
    EXPECT_EQ(0, ReadErrno(0x21));  // another address is not touched
    EXPECT_EQ(EREMOTEIO, ReadErrno(0x20));
    EXPECT_EQ(EREMOTEIO, ReadErrno(0x20));
    uint8_t Value = 0;
    EXPECT_EQ(0, ReadErrno(0x20, &Value));
    EXPECT_EQ(0x5A, Value);
    // The failed transfers are in the journal with their errno.
    auto Entries = Log().For("/dev/i2c-1", 0x20);
    // Each register read is two messages, the register number and then the data, and each gets an
    // entry. Three reads make six: 0 to 3 belong to the failed ones, 4 and 5 to the good one.
    ASSERT_EQ(6u, Entries.size());
    EXPECT_EQ(EREMOTEIO, Entries[0].Errno);
    EXPECT_EQ(EREMOTEIO, Entries[3].Errno);
    EXPECT_EQ(0, Entries[5].Errno);
}

TEST_F(FaultTest, DeviceWideFaultMatchesEveryAddressAndFailedWriteStoresNothing) {
    // Address -1 matches any address on the device. The write to 0x21 uses up the single count, so
    // the read of 0x20 at the end succeeds.
    Board().FailNextTransfers("/dev/i2c-1", -1, 1, ETIMEDOUT);
    errno = 0;
    EXPECT_EQ(-1, WriteRead(Fd, 0x21, {0x01, 0x77}, 0, nullptr));
    EXPECT_EQ(ETIMEDOUT, errno);
    EXPECT_EQ(0, Board().I2c<Sim::RegisterFileChip>(1, 0x21)->Get(0x01));
    EXPECT_EQ(0, ReadErrno(0x20));
}

TEST_F(FaultTest, CorruptNextReadsFlipsBitsOnce) {
    Board().CorruptNextReads("/dev/i2c-1", 0x20, 1, 0x01);
    uint8_t Value = 0;
    EXPECT_EQ(0, ReadErrno(0x20, &Value));
    // The mask is applied with exclusive or: 0x5A ^ 0x01 = 0x5B.
    EXPECT_EQ(0x5B, Value);
    EXPECT_EQ(0, ReadErrno(0x20, &Value));
    EXPECT_EQ(0x5A, Value);
    // The chip itself was never changed.
    EXPECT_EQ(0x5A, Chip->Get(0x01));
}

TEST_F(FaultTest, ClearFaultsDropsPendingOnes) {
    Board().FailNextTransfers("/dev/i2c-1", 0x20, 5, EIO);
    Board().ClearFaults();
    EXPECT_EQ(0, ReadErrno(0x20));
}

TEST_F(FaultTest, SpiFaultsFailTheCycleAndCorruptTheReadBack) {
    auto Fpga = std::make_shared<Sim::SpiRegisterFileChip>();
    Fpga->Set(0x02, 0x40);
    Board().AddSpiChip(2, 0, Fpga);
    int Spi = Platform::Open("/dev/spidev2.0", O_RDWR);
    ASSERT_GE(Spi, 0);
    // The top bit marks a read, so 0x82 addresses register 0x02. The value comes back in the
    // second byte, while the dummy byte is sent.
    uint8_t Tx[2] = {0x82, 0x00};
    uint8_t Rx[2] = {0, 0};
    struct spi_ioc_transfer X;
    std::memset(&X, 0, sizeof(X));
    X.tx_buf = reinterpret_cast<uintptr_t>(Tx);
    X.rx_buf = reinterpret_cast<uintptr_t>(Rx);
    X.len = 2;
    Board().FailNextTransfers("/dev/spidev2.0", -1, 1, EIO);
    // Both faults are pending at once. The failed cycle does not use up the corruption, so the
    // second cycle returns 0x40 ^ 0x80 = 0xC0 and the third returns 0x40 again.
    Board().CorruptNextReads("/dev/spidev2.0", -1, 1, 0x80);
    errno = 0;
    EXPECT_EQ(-1, Platform::Ioctl(Spi, SPI_IOC_MESSAGE(1), &X));
    EXPECT_EQ(EIO, errno);
    // A successful SPI message returns the number of bytes transferred.
    EXPECT_EQ(2, Platform::Ioctl(Spi, SPI_IOC_MESSAGE(1), &X));
    EXPECT_EQ(0xC0, Rx[1]);
    EXPECT_EQ(2, Platform::Ioctl(Spi, SPI_IOC_MESSAGE(1), &X));
    EXPECT_EQ(0x40, Rx[1]);
    Platform::Close(Spi);
}

}  // namespace
