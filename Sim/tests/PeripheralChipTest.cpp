// The fan controller and the SFP modules behind the bus switches.
#include <jansson.h>

#include "Sim/PeripheralChips.h"
#include "SimTestSupport.h"

namespace {

// The caller owns the returned object and must release it with json_decref; text that doesn't
// parse gives null.
json_t* Json(const char* pText) { return json_loads(pText, 0, nullptr); }

class PeripheralChipTest : public SimTest {};

TEST_F(PeripheralChipTest, FanSpeedFollowsDutyAndStallStopsTheCount) {
    auto Fan = std::make_shared<Sim::FanChip>();
    Board().AddI2cChip(1, 0x18, Fan);
    int Fd = OpenBus(1);
    std::vector<uint8_t> Rx;
    // Manual mode at duty 255: the full speed.
    ASSERT_EQ(1, WriteRead(Fd, 0x18, {0x00, 0x09}, 0, nullptr));
    ASSERT_EQ(1, WriteRead(Fd, 0x18, {0x22, 0xFF}, 0, nullptr));
    ASSERT_EQ(2, WriteRead(Fd, 0x18, {0x08}, 2, &Rx));
    // The count arrives low byte first: 500 is 0x01F4, so Rx holds 0xF4, 0x01.
    EXPECT_EQ(500, Rx[0] | Rx[1] << 8);  // 6,000,000 / 12000 rpm
    ASSERT_EQ(1, WriteRead(Fd, 0x18, {0x22, 0x80}, 0, nullptr));
    ASSERT_EQ(2, WriteRead(Fd, 0x18, {0x08}, 2, &Rx));
    // Half duty gives about half the speed and so twice the count: 12000 * 128 / 255 is about 6023
    // rpm, and 6,000,000 divided by that gives 996.
    EXPECT_EQ(996, Rx[0] | Rx[1] << 8);
    Fan->SetStalled(true);
    ASSERT_EQ(2, WriteRead(Fd, 0x18, {0x08}, 2, &Rx));
    // The duty is still 0x80, so the full count comes from the stall alone.
    EXPECT_EQ(0xFFFF, Rx[0] | Rx[1] << 8);
    // Automatic mode from the hotter sensor: profile 0x4A (36 C, slope 3.14 %).
    Fan->SetTemperatures(46, 20);
    ASSERT_EQ(1, WriteRead(Fd, 0x18, {0x21, 0x3F, 0x22}, 0, nullptr));
    ASSERT_EQ(1, WriteRead(Fd, 0x18, {0x24, 0x4A, 0x4A}, 0, nullptr));
    ASSERT_EQ(1, WriteRead(Fd, 0x18, {0x00, 0x69}, 0, nullptr));
    ASSERT_EQ(2, WriteRead(Fd, 0x18, {0x22}, 1, &Rx));
    // The hotter sensor is 10 degrees above 36, which adds 10 * 3.14 = 31.4 % to the base duty
    // 0x3F. At 0.392 % per step that makes about 143, in place of the 0x22 written to this
    // register above.
    EXPECT_NEAR((0x3F * 0.392 + 31.4) / 0.392, Rx[0], 1.0);
    ASSERT_EQ(2, WriteRead(Fd, 0x18, {0x0A}, 2, &Rx));
    // Temperatures are signed bytes, hence the casts.
    EXPECT_EQ(46, static_cast<int8_t>(Rx[0]));
    EXPECT_EQ(20, static_cast<int8_t>(Rx[1]));
    Platform::Close(Fd);
}

TEST_F(PeripheralChipTest, ModuleAnswersOnlyOnItsCagesChannel) {
    json_t* pDesc = Json(R"({"cages": {"SDI 1": {"vendor": "ACME", "part": "P1", "msa": false},
                                       "MADI": {"vendor": "OTHER", "part": "P2"}}})");
    auto Switch = std::make_shared<Sim::BusSwitchChip>(pDesc);
    // The test gives up its reference right after construction, so the switch must hold on to what
    // it needs by itself.
    json_decref(pDesc);
    Board().AddI2cChip(0, 0x77, Switch);
    Board().AddI2cChip(0, 0x50, std::make_shared<Sim::SfpPortChip>(false));
    Board().AddI2cChip(0, 0x51, std::make_shared<Sim::SfpPortChip>(true));
    int Fd = OpenBus(0);
    std::vector<uint8_t> Rx;
    struct Case {
        uint8_t Control;
        bool Answers;
        const char* pVendor;
    };
    // SDI 1 holds a non-MSA module: channel 2; MADI is on 1; both at once clash.
    for (const Case& C : {Case{0x00, false, ""}, Case{0x01, false, ""}, Case{0x04, true, "ACME"},
                          Case{0x02, true, "OTHER"}, Case{0x06, false, ""}}) {
        // The control byte has one bit per channel: 0x04 opens channel 2, 0x02 channel 1, and 0x06
        // both.
        ASSERT_EQ(1, WriteRead(Fd, 0x77, {C.Control}, 0, nullptr));
        const int Rc = WriteRead(Fd, 0x50, {20}, 16, &Rx);
        // Two completed messages mean that a module answered the select and the read; any other
        // result counts as silence.
        EXPECT_EQ(C.Answers, Rc == 2) << int(C.Control);
        if (C.Answers) {
            // The vendor field is 16 characters wide and padded with spaces, so "ACME" is followed
            // by twelve of them.
            EXPECT_EQ(std::string(C.pVendor) + std::string(16 - strlen(C.pVendor), ' '),
                      std::string(Rx.begin(), Rx.end()));
        }
    }
    Platform::Close(Fd);
}

TEST_F(PeripheralChipTest, PageSelectMapsThePageAndItsId) {
    json_t* pDesc = Json(R"({"cages": {"SDI 2": {"vendor": "V", "part": "P", "function": 9, "active": 2,
                                                  "page_ready": "new"}}})");
    Board().AddI2cChip(0, 0x70, std::make_shared<Sim::BusSwitchChip>(pDesc));
    json_decref(pDesc);
    Board().AddI2cChip(0, 0x51, std::make_shared<Sim::SfpPortChip>(true));
    int Fd = OpenBus(0);
    std::vector<uint8_t> Rx;
    ASSERT_EQ(1, WriteRead(Fd, 0x70, {0x01}, 0, nullptr));
    struct Case {
        uint8_t Page, Id, Ready, Byte;
        size_t At;
    };
    // Page 132 shows the described function 9 at byte 131, page 250 the active value 2 at byte
    // 130. Page 137 is not offered: its id and ready bytes read 0, although the select byte still
    // returns 137.
    for (const Case& C : {Case{132, 132, 2, 9, 131}, Case{250, 250, 2, 2, 130}, Case{137, 0, 0, 0, 131}}) {
        ASSERT_EQ(1, WriteRead(Fd, 0x51, {0x7F, C.Page}, 0, nullptr));
        // A single read of 256 bytes covers both halves: the fixed one up to 0x7F, which ends with
        // the page select, and the chosen page from 0x80 to 0xFF, which ends with its id.
        ASSERT_EQ(2, WriteRead(Fd, 0x51, {0x00}, 256, &Rx));
        EXPECT_EQ(C.Page, Rx[0x7F]);
        EXPECT_EQ(C.Id, Rx[0xFF]) << int(C.Page);
        EXPECT_EQ(C.Ready, Rx[0x80]) << int(C.Page);
        EXPECT_EQ(C.Byte, Rx[C.At]) << int(C.Page);
    }
    // This byte lies in the fixed half, so it can be checked in the data of the last round even
    // though that page was not mapped.
    EXPECT_EQ(0x1E, Rx[0x60]);  // 30 degrees by default
    Platform::Close(Fd);
}

}  // namespace
