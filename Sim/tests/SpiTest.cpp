/*
 * Drives the simulated SPI bus through the spidev ioctl and checks the results in three places:
 * the caller's buffers, the registers of the chip model and the board's journal. The fixture puts
 * one register chip on bus 2, chip select 0, and opens it, so the tests can compare what went over
 * the bus with what the chip holds. Much of it concerns how descriptors group into chip-select
 * cycles, which the journal shows as entries sharing a Transfer value.
 */
#include <linux/spi/spidev.h>

#include <cerrno>
#include <cstring>

#include "SimTestSupport.h"

namespace {

class SpiTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The 0x80 given to the chip is the same bit ReadRegs sets in the map byte to mark a read.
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
        // Register 0x10 goes out as 0x90 for a read; WriteBytes sends the plain 0x10 for a write.
        uint8_t Tx0[1] = {static_cast<uint8_t>(Map | 0x80)};
        uint8_t Rx0[1] = {0x55};
        struct spi_ioc_transfer Xfer[2];
        // Zeroing also leaves cs_change at 0, which keeps both descriptors in one cycle; otherwise
        // the chip would lose the map byte before the data is clocked out.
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
    // The first byte of Tx selects the register and the rest go to consecutive ones: {0x10, 1, 2,
    // 3} leaves 1 in 0x10 and 3 in 0x12. Returns the ioctl result, which counts the map byte too.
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
    // One entry for the write and one for each descriptor of the read.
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
    // The write runs across 0x04 and 0x05. The read-only register drops its byte without an error,
    // so the ioctl still reports all 3 bytes.
    ASSERT_EQ(3, WriteBytes(Fd, {0x04, 0x11, 0x22}));
    EXPECT_EQ(0x11, Fpga->Get(0x04));
    EXPECT_EQ(0x42, Fpga->Get(0x05));
}

TEST_F(SpiTest, ChipSelectWithoutChipReadsFloatingHigh) {
    int Flash = Platform::Open("/dev/spidev2.1", O_RDWR);
    ASSERT_GE(Flash, 0);
    uint8_t Out[2] = {0, 0};
    uint8_t Rx0 = 0;
    // The byte received while the map goes out is 0xFF as well, since no chip drives the line.
    EXPECT_EQ(3, ReadRegs(Flash, 0x00, Out, 2, &Rx0));
    EXPECT_EQ(0xFF, Out[0]);
    EXPECT_EQ(0xFF, Out[1]);
    EXPECT_EQ(0xFF, Rx0);
    Platform::Close(Flash);
    errno = 0;
    EXPECT_EQ(-1, Platform::Open("/dev/spidev1.0", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(SpiTest, ChipSelectChangeSplitsAMessageIntoCycles) {
    // Write 0x20 <- 0xAB; read 0x20 (map, then one byte); write 0x21 <- 0xCD;
    // read 0x20 again with two bytes. cs_change ends a cycle; on the last
    // descriptor it has nothing to end.
    for (bool LastChange : {false, true}) {
        // The entry count below is for one pass, so the journal must start empty each time.
        Log().Clear();
        uint8_t W1[2] = {0x20, 0xAB}, R1[1] = {0xA0}, W2[2] = {0x21, 0xCD}, R2[1] = {0xA0};
        uint8_t In1[1] = {0}, In2[2] = {0, 0};
        struct spi_ioc_transfer X[6];
        std::memset(X, 0, sizeof X);
        auto Set = [&X](int i, const uint8_t* pTx, uint8_t* pRx, uint32_t Len, bool Change) {
            X[i].tx_buf = reinterpret_cast<uintptr_t>(pTx);
            X[i].rx_buf = reinterpret_cast<uintptr_t>(pRx);
            X[i].len = Len;
            X[i].cs_change = Change ? 1 : 0;
        };
        Set(0, W1, nullptr, 2, true);
        Set(1, R1, nullptr, 1, false);
        Set(2, nullptr, In1, 1, true);
        Set(3, W2, nullptr, 2, true);
        Set(4, R2, nullptr, 1, false);
        Set(5, nullptr, In2, 2, LastChange);
        // The lengths add up over all cycles: 2 + 1 + 1 + 2 + 1 + 2 = 9.
        ASSERT_EQ(9, Platform::Ioctl(Fd, SPI_IOC_MESSAGE(6), X));
        EXPECT_EQ(0xAB, In1[0]);
        EXPECT_EQ(0xAB, In2[0]);
        EXPECT_EQ(0xCD, In2[1]);
        // Four cycles, as four ioctls would have made them.
        auto Entries = Log().For("/dev/spidev2.0");
        ASSERT_EQ(6u, Entries.size());
        // The cycle each descriptor belongs to. Only neighbours are compared, so the Transfer
        // values may start anywhere: entries 1 and 2 must share one, entries 2 and 3 must not.
        const std::vector<size_t> CycleOf = {0, 1, 1, 2, 3, 3};
        for (size_t i = 1; i < Entries.size(); ++i) {
            EXPECT_EQ(CycleOf[i] == CycleOf[i - 1], Entries[i].Transfer == Entries[i - 1].Transfer) << i;
        }
    }
}

TEST_F(SpiTest, FailedCycleEndsTheMessageAndNothingIsReceived) {
    Fpga->Set(0x30, 0x77);
    uint8_t W[2] = {0x31, 0x01}, R[1] = {0xB0};  // read 0x30, then write 0x31
    // A marker that differs from the 0x77 in the register, so an untouched buffer can be told from
    // a completed read.
    uint8_t In[1] = {0x55};
    struct spi_ioc_transfer X[3];
    std::memset(X, 0, sizeof X);
    X[0].tx_buf = reinterpret_cast<uintptr_t>(R);
    X[0].len = 1;
    X[1].rx_buf = reinterpret_cast<uintptr_t>(In);
    X[1].len = 1;
    X[1].cs_change = 1;
    X[2].tx_buf = reinterpret_cast<uintptr_t>(W);
    X[2].len = 2;
    // The first cycle fails: the message ends there, the second cycle's
    // write never happens and nothing is handed back.
    Board().FailNextTransfers("/dev/spidev2.0", -1, 1, EIO);
    EXPECT_EQ(-1, Platform::Ioctl(Fd, SPI_IOC_MESSAGE(3), X));
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(0x55, In[0]);
    EXPECT_EQ(0x00, Fpga->Get(0x31));
    EXPECT_EQ(2u, Log().For("/dev/spidev2.0").size());  // the failed cycle only
}

TEST_F(SpiTest, ZeroDescriptorsDoNothing) {
    // With a count of 0 there is no descriptor to look at, so the null pointer is accepted and
    // nothing is logged.
    EXPECT_EQ(0, Platform::Ioctl(Fd, SPI_IOC_MESSAGE(0), nullptr));
    EXPECT_EQ(0u, Log().Size());
}

}  // namespace
