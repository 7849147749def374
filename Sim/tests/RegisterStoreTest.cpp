// The register store both register-file chips keep their registers in.
#include <jansson.h>

#include <memory>
#include <string>

#include "Sim/RegisterStore.h"
#include "SimTestSupport.h"

namespace {

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;

// The pointer releases the object by itself. Bad text gives a null pointer, which the tests check
// before they use it.
JsonPtr Json(const char* pText) { return JsonPtr(json_loads(pText, 0, nullptr), &json_decref); }

TEST(RegisterStore, BusWritesSkipReadOnlyRegistersButSetDoesNot) {
    Sim::RegisterStore Store(4);
    Store.SetReadOnly(2);
    struct {
        size_t Register;
        uint8_t Value;
        bool Stored;
    } const Cases[] = {{0, 0x11, true}, {1, 0x22, true}, {2, 0x33, false}, {3, 0x44, true}};
    for (const auto& Case : Cases) {
        // Write reports whether the value was taken; the refused register 2 keeps its initial 0.
        EXPECT_EQ(Case.Stored, Store.Write(Case.Register, Case.Value)) << Case.Register;
        EXPECT_EQ(Case.Stored ? Case.Value : 0, Store.Get(Case.Register)) << Case.Register;
    }
    Store.Set(2, 0x5a);  // a status bit changes from inside the chip
    EXPECT_EQ(0x5a, Store.Get(2));
    EXPECT_TRUE(Store.IsReadOnly(2));
    Store.SetReadOnly(2, false);
    // Lifting the protection makes the same register writable from the bus again.
    EXPECT_TRUE(Store.Write(2, 0x66));
    EXPECT_EQ(0x66, Store[2]);
}

TEST(RegisterStore, AddressesAndAutoIncrementWrapAtTheLastRegister) {
    Sim::RegisterStore Store(128);
    EXPECT_EQ(1u, Store.Next(0));
    EXPECT_EQ(0u, Store.Next(127));
    EXPECT_EQ(0u, Store.Wrap(128));
    // 0x7f + 6 is 133, and 133 - 128 leaves register 5.
    EXPECT_EQ(5u, Store.Wrap(0x7f + 6));
    Store.Fill(0xee);
    EXPECT_EQ(0xee, Store.Get(0));
    EXPECT_EQ(0xee, Store.Get(127));
}

TEST(RegisterStore, DescriptionSetsGoodEntriesAndLeavesBadOnesOut) {
    Sim::RegisterStore Store(16);
    // Register numbers and values may be decimal or hexadecimal. With 16 registers, "0x10" is one
    // past the last, "x" is no number, and 256 and -1 don't fit a byte. In the read-only list, 99
    // and -2 name no register.
    JsonPtr Description =
        Json(R"({"registers": {"0x03": 255, "4": "0x12", "0x10": 1, "x": 2, "5": 256, "6": -1},
                 "read_only": ["0x03", 7, 99, -2]})");
    ASSERT_NE(nullptr, Description.get());
    Store.ApplyDescription(Description.get());
    // Register 3 gets its value although the same description makes it read-only: the protection
    // is against bus writes.
    EXPECT_EQ(255, Store.Get(3));
    EXPECT_EQ(0x12, Store.Get(4));
    EXPECT_EQ(0, Store.Get(5));
    // Were -1 cut down to a byte, this would read 255.
    EXPECT_EQ(0, Store.Get(6));
    EXPECT_TRUE(Store.IsReadOnly(3));
    EXPECT_TRUE(Store.IsReadOnly(7));
    EXPECT_FALSE(Store.IsReadOnly(4));
    EXPECT_FALSE(Store.Write(3, 0));
}

// Both chips answer from the store: a description's read-only register and
// the wrap hold the same on either bus.
class BothRegisterFiles : public SimTest {};

TEST_F(BothRegisterFiles, DescriptionAndWrapHoldOnI2cAndSpi) {
    JsonPtr Description = Json(R"({"registers": {"1": 171}, "read_only": [1]})");
    ASSERT_NE(nullptr, Description.get());

    Sim::RegisterFileChip I2c(4);
    I2c.UpdateFromJson(Description.get());
    const uint8_t I2cWrite[] = {3, 0x10, 0x20, 0x30};  // registers 3, 0 (wrapped), 1 (read-only)
    EXPECT_EQ(0, I2c.OnWrite(I2cWrite, sizeof(I2cWrite)));

    // The same four registers and the same bytes as for the I2C chip, so the two must end up with
    // equal contents.
    Sim::SpiRegisterFileChip Spi(4, 0x80);
    Spi.UpdateFromJson(Description.get());
    std::vector<Sim::SpiSegment> Cycle = {{{3, 0x10, 0x20, 0x30}, {}}};
    EXPECT_EQ(0, Spi.Transfer(Cycle));

    for (size_t Reg = 0; Reg < 4; ++Reg) {
        // Register 3 takes 0x10, the address wraps and register 0 takes 0x20, register 1 drops
        // 0x30 and keeps 171, and register 2 is never reached.
        const uint8_t Expected[] = {0x20, 171, 0, 0x10};
        EXPECT_EQ(Expected[Reg], I2c.Get(Reg)) << "i2c " << Reg;
        EXPECT_EQ(Expected[Reg], Spi.Get(Reg)) << "spi " << Reg;
    }
}

}  // namespace
