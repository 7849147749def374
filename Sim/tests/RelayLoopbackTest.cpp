// The relay expander with the test connector: each wired relay output drives
// its input, a cut wire leaves the input at its described level.
#include <jansson.h>

#include "Sim/AudioChips.h"
#include "SimTestSupport.h"

namespace {

class RelayLoopback : public SimTest {
protected:
    // The direction bytes written at the end mark an output with a cleared bit: 0xFC clears bits 0
    // and 1 of the high byte, which are pins 8 and 9.
    void SetUp() override {
        SimTest::SetUp();
        Chip = std::make_shared<Sim::StateSx1509Chip>(-1, "relays");
        Board().AddI2cChip(1, 0x3e, Chip);
        Fd = OpenBus(1);
        ASSERT_GE(Fd, 0);
        // Pins 8 and 9 outputs, the rest inputs.
        ASSERT_EQ(1, WriteRead(Fd, 0x3e, {0x0E, 0xFC, 0xFF}, 0, nullptr));
    }
    void TearDown() override {
        Platform::Close(Fd);
        SimTest::TearDown();
    }
    // Can be called again in the middle of a test to change the wiring while the chip stays on the
    // bus with its outputs as they were. The object is released once the chip has read it.
    void Describe(const char* pText) {
        json_t* pDesc = json_loads(pText, 0, nullptr);
        ASSERT_NE(nullptr, pDesc);
        Chip->UpdateFromJson(pDesc);
        json_decref(pDesc);
    }
    // Drives relay outputs 8 and 9 (high: closed).
    void Relays(bool Closed8, bool Closed9) {
        // Pins 8 and 9 are bits 0 and 1 of the high data byte, so closing only relay 9 writes
        // 0x02.
        const uint8_t High = static_cast<uint8_t>((Closed8 ? 0x01 : 0) | (Closed9 ? 0x02 : 0));
        ASSERT_EQ(1, WriteRead(Fd, 0x3e, {0x10, High}, 0, nullptr));
    }
    // Levels of inputs 0 and 1.
    std::pair<bool, bool> Inputs() {
        // Asks the chip directly, without a bus transfer; pin 0 is the lowest bit.
        const uint16_t L = Chip->InputLevels();
        return {(L & 1u) != 0, (L & 2u) != 0};
    }
    std::shared_ptr<Sim::StateSx1509Chip> Chip;
    int Fd = -1;
};

TEST_F(RelayLoopback, AClosedRelayPullsItsWiredInputLow) {
    Describe(R"({"inputs": {"0": 1, "1": 1}, "loopback": {"8": 0, "9": 1}})");
    // Both inputs are described as high, so a low level can only come from a closed relay. Closing
    // relay 8 alone must give low on input 0 and high on input 1.
    const struct {
        bool Closed8, Closed9, High0, High1;
    } Cases[] = {{true, false, false, true},
                 {false, true, true, false},
                 {false, false, true, true},
                 {true, true, false, false}};
    for (const auto& C : Cases) {
        Relays(C.Closed8, C.Closed9);
        EXPECT_EQ(std::make_pair(C.High0, C.High1), Inputs()) << C.Closed8 << C.Closed9;
    }
}

TEST_F(RelayLoopback, ACutWireLeavesTheInputAtItsDescribedLevel) {
    Describe(R"({"inputs": {"0": 1, "1": 1}, "loopback": {"8": 0, "9": 1}})");
    Relays(true, true);
    EXPECT_EQ(std::make_pair(false, false), Inputs());
    // The new description replaces the wiring and does not add to it. Both relays are still
    // closed, but without the wire from 9, input 1 goes back to its described 1.
    Describe(R"({"inputs": {"0": 1, "1": 1}, "loopback": {"8": 0}})");
    EXPECT_EQ(std::make_pair(false, true), Inputs());
    Describe(R"({"inputs": {"0": 1, "1": 1}})");
    EXPECT_EQ(std::make_pair(true, true), Inputs());
    // With no wires left, switching the relays must not move either input.
    Relays(false, true);
    EXPECT_EQ(std::make_pair(true, true), Inputs());
}

}  // namespace
