/*
 * Exercises the simulated I2C buses through Platform's open, ioctl, read and write calls. The
 * fixture puts a register chip at address 0x48 of bus 1 and opens that bus, so a test can send
 * bytes through the descriptor and then look at the chip's registers directly or at the journal.
 * Combined transfers go through I2C_RDWR and carry their own addresses, while plain reads and
 * writes need an address announced with I2C_SLAVE first. Failures are checked by errno, which the
 * tests clear beforehand so that an old value can't pass for a new one.
 */
#include <unistd.h>

#include "SimTestSupport.h"

namespace {

class I2cBusTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Chip = std::make_shared<Sim::RegisterFileChip>(256);
        Board().AddI2cChip(1, 0x48, Chip);
        Fd = OpenBus(1);
        ASSERT_GE(Fd, 0);
    }
    void TearDown() override {
        // Fd is still -1 if SetUp stopped before the bus was opened, and there is nothing to close
        // then.
        if (Fd >= 0) Platform::Close(Fd);
        SimTest::TearDown();
    }
    std::shared_ptr<Sim::RegisterFileChip> Chip;
    int Fd = -1;
};

TEST_F(I2cBusTest, WriteThenCombinedReadReachesChipAndJournal) {
    // The first byte selects the register and the rest fill consecutive ones: 0xAA goes to 0x10,
    // 0xBB to 0x11. The result counts messages, not bytes: 1 for a lone write, 2 for a register
    // select followed by a read.
    ASSERT_EQ(1, WriteRead(Fd, 0x48, {0x10, 0xAA, 0xBB}, 0, nullptr));
    EXPECT_EQ(0xAA, Chip->Get(0x10));
    EXPECT_EQ(0xBB, Chip->Get(0x11));

    std::vector<uint8_t> Rx;
    ASSERT_EQ(2, WriteRead(Fd, 0x48, {0x10}, 2, &Rx));
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 0xBB}), Rx);

    auto Entries = Log().For("/dev/i2c-1", 0x48);
    // One entry stands for each message: the plain write, then the select and the read of the
    // combined transfer.
    ASSERT_EQ(3u, Entries.size());
    EXPECT_EQ(Sim::XferKind::I2cWrite, Entries[0].Kind);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0xAA, 0xBB}), Entries[0].Tx);
    // Both messages of the combined transfer carry one transfer number.
    EXPECT_EQ(Entries[1].Transfer, Entries[2].Transfer);
    EXPECT_NE(Entries[0].Transfer, Entries[1].Transfer);
    EXPECT_EQ(Sim::XferKind::I2cRead, Entries[2].Kind);
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 0xBB}), Entries[2].Rx);
    EXPECT_LT(Entries[1].Seq, Entries[2].Seq);
}

TEST_F(I2cBusTest, AbsentAddressFailsWholeTransferWithEnxio) {
    // The second message goes to nobody: the first one must not count either.
    uint8_t Tx[2] = {0x05, 0x77};
    uint8_t Rx[1] = {0};
    // The first message is addressed to the chip at 0x48, the second to 0x49, where no chip was
    // added.
    struct i2c_msg Msgs[2] = {{0x48, 0, 2, Tx}, {0x49, I2C_M_RD, 1, Rx}};
    struct i2c_rdwr_ioctl_data Data = {Msgs, 2};
    errno = 0;
    EXPECT_EQ(-1, Platform::Ioctl(Fd, I2C_RDWR, &Data));
    EXPECT_EQ(ENXIO, errno);
    auto Entries = Log().For("/dev/i2c-1", 0x49);
    // The message that found no chip is journalled too, together with its error.
    ASSERT_EQ(1u, Entries.size());
    EXPECT_EQ(ENXIO, Entries[0].Errno);
}

TEST_F(I2cBusTest, MalformedTransfersAreRefusedLikeI2cDev) {
    uint8_t Buf[1] = {0};
    struct i2c_msg TenBit = {0x48, I2C_M_TEN, 1, Buf};
    struct i2c_msg WideAddress = {0x90, 0, 1, Buf};
    struct i2c_msg NoBuffer = {0x48, 0, 1, nullptr};
    // One message more than the 42 that i2c-dev accepts in a single call.
    struct i2c_msg Many[43];
    for (auto& M : Many) M = {0x48, 0, 1, Buf};
    struct Case {
        struct i2c_rdwr_ioctl_data Data;
        int Errno;
    } Cases[] = {{{&TenBit, 1}, EINVAL}, {{&WideAddress, 1}, EINVAL}, {{&NoBuffer, 1}, EFAULT},
                 {{Many, 43}, EINVAL},   {{Many, 0}, EINVAL},         {{nullptr, 1}, EFAULT}};
    for (Case& C : Cases) {
        errno = 0;
        EXPECT_EQ(-1, Platform::Ioctl(Fd, I2C_RDWR, &C.Data));
        EXPECT_EQ(C.Errno, errno);
    }
    // Refused requests are turned away before a message reaches the journal.
    EXPECT_EQ(0u, Log().Size());
    // Exactly 42 messages still pass, which pins the limit from the other side.
    struct i2c_rdwr_ioctl_data Most = {Many, 42};
    EXPECT_EQ(42, Platform::Ioctl(Fd, I2C_RDWR, &Most));
}

TEST_F(I2cBusTest, AbsentBusFailsToOpen) {
    errno = 0;
    // Bus 7 has no device to begin with, whereas bus 2 below is taken away first; both must look
    // the same to the caller.
    EXPECT_EQ(-1, OpenBus(7));
    EXPECT_EQ(ENOENT, errno);
    Board().SetDevicePresent("/dev/i2c-2", false);
    errno = 0;
    EXPECT_EQ(-1, OpenBus(2));
    EXPECT_EQ(ENOENT, errno);
}

TEST_F(I2cBusTest, SlaveAnnouncementLikeTheKernel) {
    struct Case {
        unsigned long Address;
        bool Claimed;
        int Rc;
        int Errno;
    } Cases[] = {
        {0x48, false, 0, 0}, {0x50, true, -1, EBUSY}, {0x80, false, -1, EINVAL}, {0x00, false, 0, 0}};
    for (const Case& C : Cases) {
        // The mask keeps the claim within seven bits: 0x80 becomes address 0, so that row's EINVAL
        // comes from the announced address and not from a claim.
        Board().ClaimI2cAddress(1, static_cast<uint8_t>(C.Address & 0x7f), C.Claimed);
        errno = 0;
        EXPECT_EQ(C.Rc, Platform::Ioctl(Fd, I2C_SLAVE, reinterpret_cast<void*>(C.Address))) << C.Address;
        EXPECT_EQ(C.Errno, errno) << C.Address;
        // Releases the address again so that no claim outlives its row.
        Board().ClaimI2cAddress(1, static_cast<uint8_t>(C.Address & 0x7f), false);
    }
    auto Entries = Log().For("/dev/i2c-1");
    // Refused announcements are recorded as well, so four rows give four entries and index 1 is
    // the claimed 0x50.
    ASSERT_EQ(4u, Entries.size());
    EXPECT_EQ(Sim::XferKind::I2cSlave, Entries[1].Kind);
    EXPECT_EQ(EBUSY, Entries[1].Errno);
}

TEST_F(I2cBusTest, PlainReadWriteUseSlaveAddress) {
    // I2C_SLAVE takes the address as the argument's value; the cast only fits it to the parameter
    // and nothing is read through the pointer.
    ASSERT_EQ(0, Platform::Ioctl(Fd, I2C_SLAVE, reinterpret_cast<void*>(0x48)));
    uint8_t Tx[2] = {0x20, 0x5A};
    EXPECT_EQ(2, Platform::Write(Fd, Tx, 2));
    EXPECT_EQ(0x5A, Chip->Get(0x20));
    uint8_t Ptr = 0x20;
    // A single byte only moves the register pointer, so the read that follows starts at 0x20.
    EXPECT_EQ(1, Platform::Write(Fd, &Ptr, 1));
    uint8_t Rx = 0;
    EXPECT_EQ(1, Platform::Read(Fd, &Rx, 1));
    EXPECT_EQ(0x5A, Rx);
    // A claimed address leaves the announced address as it was.
    Board().ClaimI2cAddress(1, 0x30);
    EXPECT_EQ(-1, Platform::Ioctl(Fd, I2C_SLAVE, reinterpret_cast<void*>(0x30)));
    EXPECT_EQ(1, Platform::Read(Fd, &Rx, 1));
}

TEST_F(I2cBusTest, DescriptorsAreRealAndUnique) {
    int Second = OpenBus(1);
    ASSERT_GE(Second, 0);
    EXPECT_NE(Fd, Second);
    EXPECT_EQ(0, Platform::Close(Second));
    // Closed: the number no longer reaches the bus.
    EXPECT_EQ(-1, Platform::Ioctl(Second, I2C_SLAVE, reinterpret_cast<void*>(0x48)));
    // Ordinary files still reach Linux.
    int Null = Platform::Open("/dev/null", O_RDONLY);
    ASSERT_GE(Null, 0);
    char C;
    // Zero bytes means end of file, which is how the real /dev/null answers.
    EXPECT_EQ(0, Platform::Read(Null, &C, 1));
    EXPECT_EQ(0, Platform::Close(Null));
}

TEST_F(I2cBusTest, TransferToTwoChipsBeginsAndEndsEachOnce) {
    // Counts the calls per transfer: two of the three messages go to this chip, yet it must see
    // one Begin and one End.
    struct Counting : Sim::RegisterFileChip {
        int Begins = 0, Ends = 0;
        void Begin() override { ++Begins; }
        void End() override { ++Ends; }
    };
    auto Other = std::make_shared<Counting>();
    Board().AddI2cChip(1, 0x20, Other);
    Other->Set(0x01, 0x11);
    uint8_t A[1] = {0x01};
    uint8_t B[1] = {0x07};
    uint8_t Rx[1] = {0};
    // The pointer of the first chip survives a message to another chip.
    struct i2c_msg Msgs[3] = {{0x20, 0, 1, A}, {0x48, 0, 1, B}, {0x20, I2C_M_RD, 1, Rx}};
    struct i2c_rdwr_ioctl_data Data = {Msgs, 3};
    EXPECT_EQ(3, Platform::Ioctl(Fd, I2C_RDWR, &Data));
    EXPECT_EQ(1, Other->Begins);
    EXPECT_EQ(1, Other->Ends);
    // The first message set this chip's pointer to register 1, which holds 0x11. The message in
    // between moved the other chip's pointer to 7 and must not disturb it.
    EXPECT_EQ(0x11, Rx[0]);
    EXPECT_EQ(0x07u, Chip->Pointer());
}

}  // namespace
