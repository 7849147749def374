// cSpiBus and cSpiDev on a simulated SPI register file.
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>

#include "DeviceTestSupport.h"
#include "SpiBus.h"
#include "SpiDev.h"

using DeviceTest::Bytes;
using Sim::XferKind;

namespace {

const char* const kDevice = "/dev/spidev2.0";
// Used both to build the simulated chip and as the read-bits argument of the device calls, so the
// two agree on what marks a read. It is the top bit, which leaves 0x00 to 0x7F for the 128
// registers.
constexpr uint8_t kReadBits = 0x80;

// Each test gets a fresh board, chip, bus and device. Results follow one convention throughout:
// true means that the call failed.
class SpiDevTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sim::Board::Instance().Reset();
        pChip = std::make_shared<Sim::SpiRegisterFileChip>(128, kReadBits);
        Sim::Board::Instance().AddSpiChip(2, 0, pChip);
        pBus = std::make_unique<cSpiBus>(2, 0, "FpgaSpiBus");
        pDev = std::make_unique<cSpiDev>(pBus.get(), 12000000, 3, "Fpga");
        // Cleared last, so the journal holds only what the test body causes and a size of 0 proves
        // that nothing reached the bus.
        Journal().Clear();
    }
    static Sim::Journal& Journal() { return Sim::Board::Instance().GetJournal(); }
    static std::vector<Sim::JournalEntry> Segments() {
        return DeviceTest::EntriesOfKind(kDevice, -1, XferKind::SpiSegment);
    }
    // Segments grouped by chip-select cycle.
    static std::vector<std::vector<Sim::JournalEntry>> Cycles() {
        std::vector<std::vector<Sim::JournalEntry>> Out;
        for (const auto& E : Segments()) {
            // An entry opens a new group when its Transfer number differs from that of the last
            // group, so numbers 7, 7, 8 give groups of two and one. This relies on the segments of
            // one cycle being neighbours in the journal. The empty check must come first, because
            // back() needs an element.
            if (Out.empty() || Out.back().front().Transfer != E.Transfer) Out.emplace_back();
            Out.back().push_back(E);
        }
        return Out;
    }

    std::shared_ptr<Sim::SpiRegisterFileChip> pChip;
    // Declared before pDev, which is given a raw pointer to it. Members are destroyed in reverse
    // order, so the device goes before its bus.
    std::unique_ptr<cSpiBus> pBus;
    std::unique_ptr<cSpiDev> pDev;
};

// ---- set-up ----------------------------------------------------------------------------------

TEST_F(SpiDevTest, BusAndDescriptorsAreSetUp) {
    EXPECT_STREQ(pBus->FileName, "/dev/spidev2.0");
    EXPECT_STREQ(pBus->BusName, "FpgaSpiBus");
    EXPECT_GE(pBus->Fd, 0);
    EXPECT_EQ(pDev->BusFd, pBus->Fd);
    for (const auto& P : pDev->Packet) {
        EXPECT_EQ(P.speed_hz, 12000000u);
        EXPECT_EQ(P.delay_usecs, 3);
        EXPECT_EQ(P.bits_per_word, 8);
        EXPECT_EQ(P.cs_change, 0);
    }
    // Separate send buffers let one cycle carry a map byte in one descriptor and zeros in the
    // other.
    EXPECT_NE(pDev->Packet[0].tx_buf, pDev->Packet[1].tx_buf);
}

TEST_F(SpiDevTest, MissingBusIsReportedAndItsDevicesFail) {
    // The node has to be absent before the bus is constructed, since the constructor opens it and
    // prints the ENOENT report.
    Sim::Board::Instance().SetDevicePresent("/dev/spidev2.1", false);
    std::unique_ptr<cSpiBus> pMissing;
    std::string Out = CaptureOutput([&] { pMissing = std::make_unique<cSpiBus>(2, 1, "FlashBus"); });
    EXPECT_EQ(Out, std::string("SPI Error:  Bus /dev/spidev2.1 (FlashBus) open FAILED. Reason: ") +
                       std::strerror(ENOENT) + "\n");
    // A failed open does not throw. The bus stays usable as an object with descriptor -1, a device
    // can still be built on it, and its transfers then fail with EBADF.
    EXPECT_EQ(pMissing->Fd, -1);
    cSpiDev Flash(pMissing.get(), 1000000, 0, "Flash");
    const uint8_t Cmd[1] = {0x06};
    Out = CaptureOutput([&] { EXPECT_TRUE(Flash.Write(Cmd, 1)); });
    EXPECT_EQ(Out,
              std::string("SPI Error:  Spi Write to Flash FAILED.  Reason: ") + std::strerror(EBADF) + "\n");
}

// ---- transfers ------------------------------------------------------------------------------

TEST_F(SpiDevTest, WriteOfThirtyTwoBytesIsOneDescriptor) {
    uint8_t Buf[32];
    // One map byte and 31 data bytes. The chip steps its address, so register 0x10 + n receives n
    // + 1, and register 0x2E receives 31.
    Buf[0] = 0x10;
    std::iota(Buf + 1, Buf + 32, uint8_t{1});
    EXPECT_FALSE(pDev->Write(Buf, 32));
    auto C = Cycles();
    ASSERT_EQ(C.size(), 1u);
    ASSERT_EQ(C[0].size(), 1u);
    EXPECT_EQ(C[0][0].Tx, std::vector<uint8_t>(Buf, Buf + 32));
    EXPECT_EQ(pChip->Get(0x10), 1);
    EXPECT_EQ(pChip->Get(0x10 + 30), 31);
}

TEST_F(SpiDevTest, ZeroByteTransfersDoNothing) {
    uint8_t Buf[1] = {};
    EXPECT_FALSE(pDev->Write(Buf, 0));
    EXPECT_FALSE(pDev->Read(Buf, 0));
    EXPECT_FALSE(pDev->ReadRegs(0x01, Buf, 0, kReadBits));
    EXPECT_FALSE(pDev->WriteAddrReadBytes(0x01, Buf, 0));
    // A length of zero counts as success and is settled before the bus is touched, so not even a
    // map byte goes out.
    EXPECT_EQ(Journal().Size(), 0u);
}

TEST_F(SpiDevTest, ReadRegsIsOneCycleOfMapThenData) {
    // Four different values, so an answer shifted by one byte would show.
    for (uint8_t i = 0; i < 4; ++i) pChip->Set(0x20 + i, static_cast<uint8_t>(0xA0 + i));
    uint8_t Buf[4] = {};
    EXPECT_FALSE(pDev->ReadRegs(0x20, Buf, 4, kReadBits));
    EXPECT_EQ(std::vector<uint8_t>(Buf, Buf + 4), Bytes({0xA0, 0xA1, 0xA2, 0xA3}));
    auto C = Cycles();
    ASSERT_EQ(C.size(), 1u);
    ASSERT_EQ(C[0].size(), 2u);
    // 0x20 | 0x80 = 0xA0. That this equals the value stored in the first register is a
    // coincidence.
    EXPECT_EQ(C[0][0].Tx, Bytes({0xA0}));  // map with the read flag
    // Zeros are clocked out while the answer comes in. Both segments belong to one chip-select
    // cycle, so the chip still knows the address when the data phase starts.
    EXPECT_EQ(C[0][1].Tx, Bytes({0, 0, 0, 0}));
}

TEST_F(SpiDevTest, AddressReadSendsTheAddressUnchanged) {
    uint8_t Buf[2] = {};
    EXPECT_FALSE(pDev->WriteAddrReadBytes(0x05, Buf, 2));
    auto C = Cycles();
    ASSERT_EQ(C.size(), 1u);
    // Unlike ReadRegs this call takes no read bits and adds none, so a caller whose chip needs a
    // flag must put it into the address.
    EXPECT_EQ(C[0][0].Tx, Bytes({0x05}));
}

TEST_F(SpiDevTest, PlainReadSendsZeros) {
    // The preset 0xEE shows that the old contents of the caller's buffer are not what is sent.
    uint8_t Buf[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(pDev->Read(Buf, 3));
    auto C = Cycles();
    ASSERT_EQ(C.size(), 1u);
    EXPECT_EQ(C[0][0].Tx, Bytes({0, 0, 0}));
}

TEST_F(SpiDevTest, RegisterDescriptorsAreMasked) {
    pChip->Set(0x11, 0xB7);
    RwRegister_s Reg{0x11, 0x00, 0x0F};
    EXPECT_FALSE(pDev->ReadReg(&Reg, kReadBits));
    // 0xB7 & 0x0F = 0x07: bits outside the mask come back as zeros.
    EXPECT_EQ(Reg.Value, 0x07);

    const RwRegister_s W{0x12, 0xFF, 0x3C};
    EXPECT_FALSE(pDev->WriteReg(&W));
    // 0xFF & 0x3C = 0x3C is written as the whole byte, so bits outside the mask become 0 in the
    // chip. WriteVerifyReg is the call that keeps them.
    EXPECT_EQ(pChip->Get(0x12), 0x3C);  // no read-modify-write
}

TEST_F(SpiDevTest, FailedTransfersAreReported) {
    const std::string Reason = std::strerror(EIO);
    uint8_t Buf[2] = {0x01, 0x02};
    RwRegister_s Reg{0x33, 0x5A, 0xF0};
    // Texts are compared to the character, and their spacing and punctuation differ from call to
    // call. The two ReadReg forms print the line of the block read first and then one of their own
    // that names the register.
    struct Case {
        std::function<bool()> Op;
        std::string Expected;
    } Cases[] = {
        {[&] { return pDev->Write(Buf, 2); },
         "SPI Error:  Spi Write to Fpga FAILED.  Reason: " + Reason + "\n"},
        {[&] { return pDev->Read(Buf, 2); },
         "SPI Error:   -- Spi Read From Fpga FAILED.  Reason: " + Reason + "\n"},
        {[&] { return pDev->ReadRegs(0x01, Buf, 2, kReadBits); },
         "SPI Error:  Spi ReadFrom Fpga FAILED. Reason: " + Reason + "\n"},
        {[&] { return pDev->WriteAddrReadBytes(0x01, Buf, 2); },
         "SPI Error:  Spi ReadFrom Fpga. Reason: " + Reason + "\n"},
        {[&] { return pDev->ReadReg(&Reg, kReadBits); },
         "SPI Error:  Spi ReadFrom Fpga FAILED. Reason: " + Reason +
             "\nSPI Error:  Unable to read register 0x33\n"},
        {[&] { return pDev->ReadReg(0x34, Buf, kReadBits); },
         "SPI Error:  Spi ReadFrom Fpga FAILED. Reason: " + Reason +
             "\nSPI Error:  Unable to read MAP 0x34.\n"},
    };
    for (size_t i = 0; i < sizeof(Cases) / sizeof(Cases[0]); ++i) {
        // A transfer that works ends the previous run of failures.
        uint8_t Byte = 0;
        // Without this only the first case would print, since later failures of one run are
        // silent. From the second case on, the success itself prints that the device answers
        // again, and capturing it here keeps that line out of the text compared below.
        CaptureOutput([&] { EXPECT_FALSE(pDev->ReadRegs(0x01, &Byte, 1, kReadBits)); });
        Sim::Board::Instance().FailNextTransfers(kDevice, -1, 1, EIO);
        std::string Out = CaptureOutput([&] { EXPECT_TRUE(Cases[i].Op()) << "case " << i; });
        EXPECT_EQ(Out, Cases[i].Expected) << "case " << i;
    }
    // A failed read still leaves only the owned bits in the descriptor.
    EXPECT_EQ(Reg.Value, 0x50);
}

// A device that keeps failing is reported when it stops answering and when it
// answers again, not once per transfer.
TEST_F(SpiDevTest, RunOfFailuresIsReportedAtItsStartAndEnd) {
    uint8_t Buf[4] = {};
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 500, EIO);
    std::string Out = CaptureOutput([&] {
        // The return value still reports each of the 500 failures. Only the printing is limited to
        // the first.
        for (int i = 0; i < 500; ++i) EXPECT_TRUE(pDev->ReadRegs(0x01, Buf, 4, kReadBits));
    });
    EXPECT_EQ(Out, "SPI Error:  Spi ReadFrom Fpga FAILED. Reason: " + std::string(std::strerror(EIO)) + "\n");
    Out = CaptureOutput([&] {
        EXPECT_FALSE(pDev->ReadRegs(0x01, Buf, 4, kReadBits));
        // The first success printed the count and ended the run, so this second one must print
        // nothing.
        EXPECT_FALSE(pDev->ReadRegs(0x01, Buf, 4, kReadBits));
    });
    EXPECT_EQ(Out, "SPI Error:  Fpga answers again after 500 failed transfers.\n");
    // The next failure starts a new run and is printed again.
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 1, EIO);
    Out = CaptureOutput([&] { EXPECT_TRUE(pDev->Write(Buf, 2)); });
    EXPECT_EQ(Out,
              "SPI Error:  Spi Write to Fpga FAILED.  Reason: " + std::string(std::strerror(EIO)) + "\n");
}

// ---- messages of several cycles --------------------------------------------------------------

TEST_F(SpiDevTest, MessageSendsEachCycleAsItsOwnChipSelectCycle) {
    pChip->Set(0x11, 0x42);
    cSpiMessage Message;
    const uint8_t First[2] = {0x10, 0x5A};
    const uint8_t Last[2] = {0x12, 0x6B};
    Message.AddWrite(First, 2);
    // The pointer is handed out before the transfer and holds the answer after it. A write is
    // added in between, so adding cycles must not move the bytes it points to.
    const uint8_t* pRead = Message.AddCommandRead(0x90, 2);
    Message.AddWrite(Last, 2);
    // One descriptor for each write and two for the command read, one for the command and one for
    // the answer.
    ASSERT_EQ(Message.NumDescriptors(), 4u);
    EXPECT_FALSE(pDev->TransferMessage(&Message));
    // 0x5A was written to register 0x10 by the first cycle of this same message and 0x42 was
    // preset in 0x11, so the cycles ran in the order they were added.
    EXPECT_EQ(std::vector<uint8_t>(pRead, pRead + 2), Bytes({0x5A, 0x42}));
    EXPECT_EQ(pChip->Get(0x12), 0x6B);
    auto C = Cycles();
    ASSERT_EQ(C.size(), 3u);
    ASSERT_EQ(C[0].size(), 1u);
    EXPECT_EQ(C[0][0].Tx, Bytes({0x10, 0x5A}));
    ASSERT_EQ(C[1].size(), 2u);
    EXPECT_EQ(C[1][0].Tx, Bytes({0x90}));
    EXPECT_EQ(C[1][1].Tx, Bytes({0, 0}));
    ASSERT_EQ(C[2].size(), 1u);
    EXPECT_EQ(C[2][0].Tx, Bytes({0x12, 0x6B}));
    // Every descriptor at the device's rate and delay; the chip select is
    // released after each cycle but the last.
    const struct spi_ioc_transfer* pPackets = Message.Finish(12000000, 3);
    // Descriptors 0 and 2 end a cycle that another follows. Descriptor 1 is the command, which
    // must stay selected for its data, and the last needs no flag because the end of the message
    // releases the chip select.
    const uint8_t Change[4] = {1, 0, 1, 0};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(pPackets[i].speed_hz, 12000000u) << i;
        EXPECT_EQ(pPackets[i].delay_usecs, 3u) << i;
        EXPECT_EQ(pPackets[i].bits_per_word, 8u) << i;
        EXPECT_EQ(pPackets[i].cs_change, Change[i]) << i;
    }
    // Cleared, it sends nothing.
    Message.Clear();
    Journal().Clear();
    EXPECT_FALSE(pDev->TransferMessage(&Message));
    EXPECT_EQ(Journal().Size(), 0u);
}

TEST_F(SpiDevTest, FailedMessageIsReportedOnceAndCountsAsOneFailedTransfer) {
    cSpiMessage Message;
    const uint8_t Select[2] = {0x76, 0x01};
    Message.AddWrite(Select, 2);
    Message.AddCommandRead(0xF7, 4);
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 2, EIO);
    std::string Out = CaptureOutput([&] {
        EXPECT_TRUE(pDev->TransferMessage(&Message));
        // The same message is sent again without being rebuilt, so a failed transfer does not use
        // it up.
        EXPECT_TRUE(pDev->TransferMessage(&Message));
    });
    EXPECT_EQ(Out, "SPI Error:  Spi Message of 3 descriptors to Fpga FAILED. Reason: " +
                       std::string(std::strerror(EIO)) + "\n");
    Out = CaptureOutput([&] { EXPECT_FALSE(pDev->TransferMessage(&Message)); });
    // Two failed messages of three descriptors each count as 2, not 6.
    EXPECT_EQ(Out, "SPI Error:  Fpga answers again after 2 failed transfers.\n");
}

// Register transfers and messages share one run of failures: only its first
// failure is printed, whichever path it took, and the first success of
// either path ends it.
TEST_F(SpiDevTest, RunOfFailuresSpansRegisterReadsAndMessages) {
    uint8_t Buf[4] = {};
    cSpiMessage Message;
    Message.AddCommandRead(0xF7, 4);
    // Three failures are taken by a message, a register read and a message in turn. If each path
    // kept its own count, the register read would print a line as well.
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 3, EIO);
    std::string Out = CaptureOutput([&] {
        EXPECT_TRUE(pDev->TransferMessage(&Message));
        EXPECT_TRUE(pDev->ReadRegs(0x01, Buf, 4, kReadBits));
        EXPECT_TRUE(pDev->TransferMessage(&Message));
    });
    EXPECT_EQ(Out, "SPI Error:  Spi Message of 2 descriptors to Fpga FAILED. Reason: " +
                       std::string(std::strerror(EIO)) + "\n");
    Out = CaptureOutput([&] { EXPECT_FALSE(pDev->ReadRegs(0x01, Buf, 4, kReadBits)); });
    EXPECT_EQ(Out, "SPI Error:  Fpga answers again after 3 failed transfers.\n");
    // A success sets the count back to 0, which is what makes the next failure the first of a new
    // run.
    EXPECT_EQ(pDev->FailedTransfers, 0u);
    // A failed message keeps errno for its caller, as a failed register read does.
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 1, ETIMEDOUT);
    int Err = 0;
    CaptureOutput([&] {
        // Zeroed first so that an old value cannot pass for the result, and copied inside the
        // lambda, before the end of the capture can change errno. The failure line printed on the
        // way out must not change it either.
        errno = 0;
        EXPECT_TRUE(pDev->TransferMessage(&Message));
        Err = errno;
    });
    EXPECT_EQ(Err, ETIMEDOUT);
}

// ---- verified writes -------------------------------------------------------------------------

TEST_F(SpiDevTest, VerifiedWriteWithMaskZeroDoesNothing) {
    // With no owned bits there is nothing to write or compare, so the call succeeds without even a
    // read.
    const RwRegister_s Reg{0x40, 0x12, 0x00};
    EXPECT_FALSE(pDev->WriteVerifyReg(&Reg, kReadBits));
    EXPECT_EQ(Journal().Size(), 0u);
}

TEST_F(SpiDevTest, VerifiedPartialWriteKeepsTheBitsOutsideTheMask) {
    pChip->Set(0x40, 0xA0);
    const RwRegister_s Reg{0x40, 0x35, 0x0F};
    EXPECT_FALSE(pDev->WriteVerifyReg(&Reg, kReadBits));
    // The kept bits are 0xA0 & 0xF0 = 0xA0 and the wanted ones 0x35 & 0x0F = 0x05, which together
    // make 0xA5.
    EXPECT_EQ(pChip->Get(0x40), 0xA5);
    auto C = Cycles();
    ASSERT_EQ(C.size(), 3u);
    EXPECT_EQ(C[0][0].Tx, Bytes({0xC0}));        // read the register
    EXPECT_EQ(C[1][0].Tx, Bytes({0x40, 0xA5}));  // write kept | wanted
    EXPECT_EQ(C[2][0].Tx, Bytes({0xC0}));        // read back
}

TEST_F(SpiDevTest, VerifiedFullWriteSkipsThePreRead) {
    pChip->Set(0x41, 0xFF);
    const RwRegister_s Reg{0x41, 0x35, 0xFF};
    EXPECT_FALSE(pDev->WriteVerifyReg(&Reg, kReadBits));
    auto C = Cycles();
    // A mask of 0xFF replaces all eight bits, so no old value is needed and only the write and the
    // read-back remain.
    ASSERT_EQ(C.size(), 2u);
    EXPECT_EQ(C[0][0].Tx, Bytes({0x41, 0x35}));
}

TEST_F(SpiDevTest, FailedPreReadWritesNothing) {
    pChip->Set(0x40, 0xA0);
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 1, EIO);
    const RwRegister_s Reg{0x40, 0x35, 0x0F};
    // Without the old value the bits outside the mask are unknown, so the call has to stop before
    // the write or it would overwrite them with a guess.
    CaptureOutput([&] { EXPECT_TRUE(pDev->WriteVerifyReg(&Reg, kReadBits)); });
    EXPECT_EQ(pChip->Get(0x40), 0xA0);
    auto C = Cycles();
    ASSERT_EQ(C.size(), 1u) << "only the failed read reached the bus";
    // Failed transfers are entered in the journal too, with their error number, so the attempted
    // read can be counted.
    EXPECT_NE(C[0][0].Errno, 0);
}

TEST_F(SpiDevTest, VerifiedWriteMismatchIsReported) {
    pChip->Set(0x42, 0x00);
    // Writes to this register go through on the bus but change nothing. Both transfers succeed,
    // and only the comparison can find the fault.
    pChip->SetReadOnly(0x42);
    const RwRegister_s Reg{0x42, 0x3C, 0xFF};
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(pDev->WriteVerifyReg(&Reg, kReadBits)); });
    EXPECT_EQ(Out,
              "SPI Error:  Write/read mismatch in Fpga. (WVR1)\n"
              "SPI Error:  Map: 0x42,  Written: 0x3c, Readback: 0x00\n");
    // The overload that takes address and value prints its own tag, WVR2, and a single space after
    // the comma where the descriptor form has two.
    Out = CaptureOutput([&] { EXPECT_TRUE(pDev->WriteVerifyReg(0x42, 0x3C, kReadBits)); });
    EXPECT_EQ(Out,
              "SPI Error:  Write/read mismatch in Fpga. (WVR2)\n"
              "SPI Error:  Map: 0x42, Written: 0x3c, Readback: 0x00\n");
}

// A register file whose read cycles fail while FailReads is set.
class cReadFailingSpi : public Sim::SpiRegisterFileChip {
public:
    cReadFailingSpi() : Sim::SpiRegisterFileChip(128, kReadBits) {}
    int Transfer(std::vector<Sim::SpiSegment>& Segments) override {
        // The first byte sent in the first segment decides. The empty checks must come before the
        // index, and on a failure the base class never sees the segments, so no register is
        // touched.
        if (FailReads && !Segments.empty() && !Segments[0].Tx.empty() && (Segments[0].Tx[0] & kReadBits))
            return EIO;
        return Sim::SpiRegisterFileChip::Transfer(Segments);
    }
    bool FailReads = false;
};

TEST_F(SpiDevTest, VerifiedByteWriteFailsOnEitherTransfer) {
    auto pFlaky = std::make_shared<cReadFailingSpi>();
    // Takes the place of the chip attached in SetUp. The bus that is already open reaches the new
    // one, and pChip sees none of the transfers below.
    Sim::Board::Instance().AddSpiChip(2, 0, pFlaky);
    EXPECT_FALSE(pDev->WriteVerifyReg(0x43, 0x99, kReadBits));
    EXPECT_EQ(pFlaky->Get(0x43), 0x99);

    // A failed write is not followed by a read-back.
    Journal().Clear();
    Sim::Board::Instance().FailNextTransfers(kDevice, -1, 1, EIO);
    CaptureOutput([&] { EXPECT_TRUE(pDev->WriteVerifyReg(0x43, 0x98, kReadBits)); });
    // The single cycle is the failed write itself.
    EXPECT_EQ(Cycles().size(), 1u);

    // A failed read-back is a failure even though the write went out.
    Journal().Clear();
    pFlaky->FailReads = true;
    std::string Out = CaptureOutput([&] { EXPECT_TRUE(pDev->WriteVerifyReg(0x43, 0x97, kReadBits)); });
    EXPECT_EQ(Cycles().size(), 2u);
    // The register holds the new value although the call reported failure, so a caller must not
    // take a failure to mean that the chip is unchanged.
    EXPECT_EQ(pFlaky->Get(0x43), 0x97);
    EXPECT_NE(Out.find("Spi ReadFrom Fpga FAILED"), std::string::npos) << Out;
}

TEST_F(SpiDevTest, VerifiedBlockOfThirtyOneBytes) {
    uint8_t Block[31];
    std::iota(Block, Block + 31, uint8_t{0x40});
    EXPECT_FALSE(pDev->WriteVerifyBlock(0x00, Block, 31, kReadBits));
    auto C = Cycles();
    ASSERT_EQ(C.size(), 2u);
    // The map byte and 31 data bytes fill the 32-byte limit of one transfer, so 31 is the longest
    // block.
    EXPECT_EQ(C[0][0].Tx.size(), 32u);
    EXPECT_EQ(C[1][1].Rx, std::vector<uint8_t>(Block, Block + 31));

    // Register 0x05 keeps 0x45 from the first block. The second block wants 0x00 there, so just
    // one of the 31 bytes differs in the read-back.
    pChip->SetReadOnly(0x05);
    std::string Out = CaptureOutput([&] {
        Block[5] = 0x00;
        EXPECT_TRUE(pDev->WriteVerifyBlock(0x00, Block, 31, kReadBits));
    });
    // The message names the start of the block, not the register that differed.
    EXPECT_EQ(Out, "SPI Error:   Fpga unable to write block starting at MAP 0x00\n");
}

// ---- programming errors ------------------------------------------------------------------

using SpiDevDeathTest = SpiDevTest;

// The alias reuses the fixture under a suite name ending in DeathTest, which GoogleTest runs ahead
// of the other suites. Buf has 40 bytes, so the sizes refused below are over the transfer limit
// and not over the array.
TEST_F(SpiDevDeathTest, OversizedTransfersAndNullPointersEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    uint8_t Buf[40] = {};
    EXPECT_DEATH(pDev->Write(Buf, 33), "ASSERT    : SpiDev:[0-9]+ Write");
    EXPECT_DEATH(pDev->Write(nullptr, 2), "ASSERT    : SpiDev:[0-9]+ Write");
    EXPECT_DEATH(pDev->Read(Buf, 33), "ASSERT    : SpiDev:[0-9]+ Read");
    EXPECT_DEATH(pDev->ReadRegs(0x00, Buf, 33, kReadBits), "ASSERT    : SpiDev:[0-9]+ ReadRegs");
    EXPECT_DEATH(pDev->ReadRegs(0x00, nullptr, 1, kReadBits), "ASSERT    : SpiDev:[0-9]+ ReadRegs");
    // 32 data bytes and the map byte would make 33, one more than a transfer may carry.
    EXPECT_DEATH(pDev->WriteVerifyBlock(0x00, Buf, 32, kReadBits),
                 "ASSERT    : SpiDev:[0-9]+ WriteVerifyBlock");
    EXPECT_DEATH(pDev->WriteReg(nullptr), "ASSERT    : SpiDev:[0-9]+ WriteReg");
    EXPECT_DEATH(cSpiDev(nullptr, 1, 0, "X"), "ASSERT    : SpiDev:[0-9]+ cSpiDev");
    EXPECT_DEATH(cSpiDev(pBus.get(), 1, 0, nullptr), "ASSERT    : SpiDev:[0-9]+ cSpiDev");
    EXPECT_DEATH(cSpiBus(2, 0, nullptr), "ASSERT    : SpiBus:[0-9]+ cSpiBus");
}

}  // namespace
