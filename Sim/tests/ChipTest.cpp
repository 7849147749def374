#include "SimTestSupport.h"

namespace {

class ChipTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Fd = OpenBus(0);
        ASSERT_GE(Fd, 0);
    }
    void TearDown() override {
        Platform::Close(Fd);
        SimTest::TearDown();
    }
    int Fd = -1;
};

TEST_F(ChipTest, RegisterPointerAutoIncrementsAndWraps) {
    auto Chip = std::make_shared<Sim::RegisterFileChip>(16);
    Board().AddI2cChip(0, 0x10, Chip);
    // Writing from 0x0E runs off the end and continues at 0.
    ASSERT_EQ(1, WriteRead(Fd, 0x10, {0x0E, 1, 2, 3}, 0, nullptr));
    EXPECT_EQ(1, Chip->Get(0x0E));
    EXPECT_EQ(2, Chip->Get(0x0F));
    EXPECT_EQ(3, Chip->Get(0x00));
    EXPECT_EQ(1u, Chip->Pointer());
    std::vector<uint8_t> Rx;
    ASSERT_EQ(2, WriteRead(Fd, 0x10, {0x0F}, 2, &Rx));
    EXPECT_EQ((std::vector<uint8_t>{2, 3}), Rx);
    // A read without a pointer write goes on from where the last one ended.
    ASSERT_EQ(1, WriteRead(Fd, 0x10, {}, 1, &Rx));
    EXPECT_EQ(0, Rx[0]);
    EXPECT_EQ(2u, Chip->Pointer());
}

TEST_F(ChipTest, ReadOnlyAndStatusRegisters) {
    auto Chip = std::make_shared<Sim::RegisterFileChip>(256);
    Board().AddI2cChip(0, 0x68, Chip);
    Chip->Set(0xDA, 0x11);  // a status register the chip sets itself
    Chip->SetReadOnly(0xDA);
    ASSERT_EQ(1, WriteRead(Fd, 0x68, {0xD9, 0xAA, 0x00, 0xBB}, 0, nullptr));
    EXPECT_EQ(0xAA, Chip->Get(0xD9));
    EXPECT_EQ(0x11, Chip->Get(0xDA));
    EXPECT_EQ(0xBB, Chip->Get(0xDB));  // the pointer still moved past it
    std::vector<uint8_t> Rx;
    ASSERT_EQ(2, WriteRead(Fd, 0x68, {0xDA}, 1, &Rx));
    EXPECT_EQ(0x11, Rx[0]);
    Chip->Set(0xDA, 0x13);
    ASSERT_EQ(2, WriteRead(Fd, 0x68, {0xDA}, 1, &Rx));
    EXPECT_EQ(0x13, Rx[0]);
}

TEST_F(ChipTest, SixteenBitPointerForEepromParts) {
    auto Eeprom = std::make_shared<Sim::RegisterFileChip>(4096);
    Eeprom->SetPointerWidth(2);
    Board().AddI2cChip(0, 0x50, Eeprom);
    ASSERT_EQ(1, WriteRead(Fd, 0x50, {0x01, 0x23, 0xC0, 0xDE}, 0, nullptr));
    EXPECT_EQ(0xC0, Eeprom->Get(0x123));
    EXPECT_EQ(0xDE, Eeprom->Get(0x124));
    std::vector<uint8_t> Rx;
    ASSERT_EQ(2, WriteRead(Fd, 0x50, {0x01, 0x23}, 2, &Rx));
    EXPECT_EQ((std::vector<uint8_t>{0xC0, 0xDE}), Rx);
}

TEST_F(ChipTest, HooksSeeWritesAndMakeReads) {
    struct Counter : Sim::RegisterFileChip {
        std::vector<std::pair<size_t, uint8_t>> Written;
        uint8_t Ticks = 0;
        void RegisterWritten(size_t Reg, uint8_t Value) override { Written.push_back({Reg, Value}); }
        uint8_t RegisterRead(size_t Reg) override { return Reg == 0x40 ? ++Ticks : Regs[Reg]; }
    };
    auto Chip = std::make_shared<Counter>();
    Board().AddI2cChip(0, 0x2C, Chip);
    ASSERT_EQ(1, WriteRead(Fd, 0x2C, {0x05, 0x66, 0x77}, 0, nullptr));
    ASSERT_EQ(2u, Chip->Written.size());
    EXPECT_EQ(std::make_pair(size_t{6}, uint8_t{0x77}), Chip->Written[1]);
    std::vector<uint8_t> Rx;
    WriteRead(Fd, 0x2C, {0x40}, 1, &Rx);
    WriteRead(Fd, 0x2C, {0x40}, 1, &Rx);
    EXPECT_EQ(2, Rx[0]);
}

// ---- SX1509 ----
constexpr uint8_t DirB = 0x0E, DataB = 0x10, DataA = 0x11, MaskB = 0x12, MaskA = 0x13;
constexpr uint8_t SenseHighA = 0x16, SenseLowA = 0x17, SourceB = 0x18, SourceA = 0x19, Misc = 0x1F,
                  Reset = 0x7D;

class Sx1509Test : public ChipTest {
protected:
    void SetUp() override {
        ChipTest::SetUp();
        Expander = std::make_shared<Sim::Sx1509Chip>(69);
        Board().AddI2cChip(0, 0x3E, Expander);
        int Export = Platform::Open("/sys/class/gpio/export", O_WRONLY);
        ASSERT_EQ(3, Platform::Write(Export, "69", 3));
        Platform::Close(Export);
    }
    void Write(std::vector<uint8_t> Bytes) { ASSERT_EQ(1, WriteRead(Fd, 0x3E, Bytes, 0, nullptr)); }
    uint8_t Read(uint8_t Reg) {
        std::vector<uint8_t> Rx;
        EXPECT_EQ(2, WriteRead(Fd, 0x3E, {Reg}, 1, &Rx));
        return Rx.empty() ? 0 : Rx[0];
    }
    std::shared_ptr<Sim::Sx1509Chip> Expander;
};

TEST_F(Sx1509Test, DataRegistersMixInputLevelsAndOutputLatches) {
    // Pins 8..11 outputs (bank B low nibble), everything else inputs.
    Write({DirB, 0xF0, 0xFF});
    EXPECT_EQ(0xF0FF, Expander->Direction());
    // Pin 9 high, as the library writes it: high byte to 0x10, low to 0x11.
    Write({DataB, 0x02});
    Write({DataA, 0x00});
    EXPECT_TRUE(Expander->OutputLevel(9));
    EXPECT_FALSE(Expander->OutputLevel(8));
    Expander->SetInputLevel(15, true);
    Expander->SetInputLevel(3, true);
    Expander->SetInputLevel(8, true);  // an output: its input level does not show
    EXPECT_EQ(0x82, Read(DataB));
    EXPECT_EQ(0x08, Read(DataA));
    EXPECT_FALSE(Expander->OutputLevel(3));  // inputs drive nothing
}

TEST_F(Sx1509Test, UnmaskedEdgePullsInterruptLowUntilCleared) {
    EXPECT_EQ(1, Board().GpioLevel(69));  // idle high
    // Pin 2 unmasked, both edges; pin 1 unmasked without edge sense.
    Write({MaskA, 0xF9});
    Write({SenseLowA, 0x30});
    Expander->SetInputLevel(1, true);
    EXPECT_EQ(1, Board().GpioLevel(69));
    Expander->SetInputLevel(2, true);
    EXPECT_EQ(0, Board().GpioLevel(69));
    EXPECT_EQ(0x04, Read(SourceA));
    // Clearing by writing 1 to the source releases the line.
    Write({SourceA, 0x04});
    EXPECT_EQ(1, Board().GpioLevel(69));
    // A falling edge raises it again; reading the data register auto-clears.
    Expander->SetInputLevel(2, false);
    EXPECT_EQ(0, Board().GpioLevel(69));
    EXPECT_EQ(0x00, Read(DataA) & 0x04);
    EXPECT_EQ(1, Board().GpioLevel(69));
    // With auto-clear off, a data read leaves it low.
    Write({Misc, 0x01});
    Expander->SetInputLevel(2, true);
    Read(DataA);
    EXPECT_EQ(0, Board().GpioLevel(69));
    EXPECT_TRUE(Expander->InterruptActive());
}

TEST_F(Sx1509Test, MaskedOrOutputPinsRaiseNothing) {
    Write({SenseHighA, 0xFF, 0xFF});
    Expander->SetInputLevel(7, true);  // masked at power-on
    EXPECT_EQ(1, Board().GpioLevel(69));
    Write({MaskB, 0x00, 0x00});
    Write({DirB, 0xFF, 0x7F});  // pin 7 an output now
    Expander->SetInputLevel(7, false);
    EXPECT_EQ(1, Board().GpioLevel(69));
    EXPECT_EQ(0, Read(SourceB));
}

TEST_F(Sx1509Test, SoftwareResetNeedsBothBytes) {
    Write({DirB, 0x00, 0x00});
    Write({Reset, 0x12});
    Write({Reset, 0x99});
    EXPECT_EQ(0x0000, Expander->Direction());
    Write({Reset, 0x12});
    Write({Reset, 0x34});
    EXPECT_EQ(0xFFFF, Expander->Direction());
    EXPECT_EQ(0xFF, Read(MaskA));
}

}  // namespace
