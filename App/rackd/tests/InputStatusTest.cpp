// SDI status parsing, MADI and audio-over-IP selections, the card type, the encoder.

#include <Sim/SimBoard.h>
#include <czmq.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AoipCard.h"
#include "Encoder.h"
#include "FpgaMadi.h"
#include "FpgaSdiParsed.h"
#include "FpgaSdiRaw.h"
#include "PublishEncoder.h"
#include "RackdTestSupport.h"

namespace {

// Checks how raw status bytes and pin levels become input state. The SDI table feeds bytes to the
// parser and reads lock and rates back, and the MADI tests look at which setters report a change.
// The encoder tests run cEncoder on simulated time and read its messages from a subscriber socket.
// The parser, the MADI object and the encoder are singletons, so tests set the state they start
// from or compare with a value read first.
struct SdiCase {
    const char* pName;
    FpgaStatusBytes_s Bytes;
    bool LockedA;
    double LinesA;
    double FramesA;
    bool FractionalA;
    bool LockedB;
};

class SdiStatus : public testing::TestWithParam<SdiCase> {};

TEST_P(SdiStatus, LockFormatAndLineRate) {
    const SdiCase& C = GetParam();
    cFpgaSdiParsed* p = cFpgaSdiParsed::GetInstance();
    p->ParseFpgaStatusFromBytes(&C.Bytes);
    EXPECT_EQ(C.LockedA, p->SdiInputIsLocked(SIT_SDI_A));
    EXPECT_EQ(C.LockedB, p->SdiInputIsLocked(SIT_SDI_B));
    // Both start at 0 while the table expects 1.0 for an unlocked input, so the getters have to
    // fill in the value even when they return false.
    double Lps = 0, Fps = 0;
    EXPECT_EQ(C.LockedA, p->GetLinesPerSecond(&Lps, SIT_SDI_A));
    EXPECT_EQ(C.LockedA, p->GetFramesPerSecond(&Fps, SIT_SDI_A));
    EXPECT_NEAR(C.LinesA, Lps, 1e-6);
    EXPECT_NEAR(C.FramesA, Fps, 1e-9);
    EXPECT_EQ(C.FractionalA, p->SdiStatusA.FractionalFrameRate);
    EXPECT_FALSE(p->SdiInputIsLocked(SIT_AES));
}

// The return value of the rate getters follows the lock and not the format: UnknownFormat and
// RateInvalid are locked and return true, yet give 1.0 for both rates. Hd2997 expects 1125 * 30000
// / 1001, about 33716.28 lines per second. The names become part of the test names, so they must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, SdiStatus,
    testing::Values(
        SdiCase{"Hd30", {0x00, 0x00, 0x90, 0x07, 0x00, 0xFF}, true, 1125.0 * 30, 30.0, false, false},
        SdiCase{"FrameLockOnly", {0x00, 0x00, 0x10, 0x07, 0x00, 0xFF}, false, 1.0, 1.0, false, false},
        SdiCase{"Hd2997",
                {0x00, 0x00, 0x92, 0x06, 0x00, 0xFF},
                true,
                1125.0 * 30000.0 / 1001.0,
                30000.0 / 1001.0,
                true,
                false},
        SdiCase{"Ntsc",
                {0x00, 0x00, 0x94, 0x86, 0x00, 0xFF},
                true,
                525.0 * 30000.0 / 1001.0,
                30000.0 / 1001.0,
                true,
                false},
        SdiCase{"Pal", {0x00, 0x00, 0x94, 0x95, 0x00, 0xFF}, true, 625.0 * 25.0, 25.0, false, false},
        SdiCase{"UnknownFormat", {0x00, 0x00, 0x90, 0x77, 0x00, 0xFF}, true, 1.0, 1.0, false, false},
        SdiCase{"RateInvalid", {0x00, 0x00, 0x90, 0x0F, 0x00, 0xFF}, true, 1.0, 1.0, false, false},
        SdiCase{"AAbsent", {0x00, 0x04, 0x90, 0x07, 0x90, 0x19}, false, 1.0, 1.0, false, true},
        SdiCase{"Invalid", FPGA_STATUS_INVALID, false, 1.0, 1.0, false, false}),
    [](const testing::TestParamInfo<SdiCase>& Info) { return std::string(Info.param.pName); });

TEST(SdiStatus, PllBits) {
    cFpgaSdiParsed* p = cFpgaSdiParsed::GetInstance();
    // The pattern gives the two PLLs opposite flags, Reset and Locked for A and RefLost alone for
    // B, so mixing them up fails.
    FpgaStatusBytes_s Bytes = {0xA5, 0x0C, 0, 0xFF, 0, 0xFF};
    p->ParseFpgaStatusFromBytes(&Bytes);
    EXPECT_TRUE(p->FpgaSwReset);
    EXPECT_TRUE(p->PllStatusA.Reset && p->PllStatusA.Locked && !p->PllStatusA.RefLost);
    EXPECT_TRUE(p->PllStatusB.RefLost && !p->PllStatusB.Reset && !p->PllStatusB.Locked);
}

TEST(MadiInput, NoneAndCoaxSelectTheCoaxialInput) {
    cFpgaMadi* p = cFpgaMadi::GetInstance();
    // The setter returns true only when the selection changes, so the test needs a known start.
    // NONE then counts as a change only when it follows OPTICAL.
    p->CoaxIsDesired = true;
    EXPECT_FALSE(p->CoaxOrOpticalSet(MADI_INPUT_NONE));
    EXPECT_FALSE(p->CoaxOrOpticalSet(MADI_INPUT_COAX));
    EXPECT_TRUE(p->CoaxOrOpticalSet(MADI_INPUT_OPTICAL));
    EXPECT_FALSE(p->CoaxIsDesired);
    EXPECT_TRUE(p->CoaxOrOpticalSet(MADI_INPUT_NONE));
    EXPECT_TRUE(p->CoaxIsDesired);
}

TEST(MadiInput, SelectsChangeOnlyWhenDifferentAndIndexIsBounded) {
    cFpgaMadi* p = cFpgaMadi::GetInstance();
    p->Init();
    // Init leaves channel 3 on select 3, so setting it again is no change. Index 16 is refused
    // with an error line.
    EXPECT_FALSE(p->ChannelSelectsSet(3, 3));
    EXPECT_TRUE(p->ChannelSelectsSet(3, 40));
    EXPECT_EQ(40, p->ChannelSelects[3]);
    std::string Out = Captured([&] { EXPECT_FALSE(p->ChannelSelectsSet(16, 1)); });
    EXPECT_NE(std::string::npos, Out.find("FPGA_ERROR: ")) << Out;
}

TEST(AoipCard, TypeFromStraps) {
    EXPECT_EQ(ACT_DANTE, AoipTypeFromMajorRevision(0));
    EXPECT_EQ(ACT_RAVENNA, AoipTypeFromMajorRevision(1));
    EXPECT_EQ(ACT_UNKNOWN, AoipTypeFromMajorRevision(2));
    EXPECT_EQ(ACT_UNKNOWN, AoipTypeFromMajorRevision(7));
}

class EncoderEvents : public rackdtest::BoardFixture {
protected:
    static void SetUpTestSuite() {
        // EncoderPublishBind returns true on failure, hence the negation. The static runs the bind
        // once per process, and the endpoint then serves all tests of this suite.
        static const bool Bound = !EncoderPublishBind("inproc://encoder-under-test");
        ASSERT_TRUE(Bound);
    }
    void SetUp() override {
        BoardFixture::SetUp();
        BringUpBuses();
        Sub = zsock_new_sub("inproc://encoder-under-test", "EncoderState");
        ASSERT_NE(nullptr, Sub);
        Enc = cEncoder::GetInstance();
        // A released switch with no action pending means that the first poll with a high pin
        // publishes no switch event.
        Enc->EssAbsolute = ESS_RELEASED;
        Enc->EssChange = ESS_NO_ACTION;
    }
    void TearDown() override {
        zsock_destroy(&Sub);
        cEncoder::DeleteInstance();
        BoardFixture::TearDown();
    }
    // "SwitchChange/SwitchAbsolute/CountChange" of every message since the last call.
    std::vector<std::string> Drain() {
        std::vector<std::string> Out;
        for (const auto& M : DrainTopicText(Sub)) {
            JsonPtr Body(json_loads(M.second.c_str(), 0, nullptr));
            // Get copies the text because the pointer from json_string_value belongs to Body,
            // which is freed at the end of each pass. CountChange is sent as a string too.
            auto Get = [&](const char* k) {
                return std::string(json_string_value(json_object_get(Body.get(), k)));
            };
            Out.push_back(Get("SwitchChange") + "/" + Get("SwitchAbsolute") + "/" + Get("CountChange"));
        }
        return Out;
    }
    // The switch is active low: pressed means PIN_LOW.
    void Poll(bool Pressed, int Polls, int8_t Change = 0) {
        Poll(Pressed ? PIN_LOW : PIN_HIGH, Polls, Change);
    }
    // One pass stands for 10 ms, and Change is applied on each pass, not once per call. The switch
    // goes first, so its message comes before that of a turn in the same pass.
    void Poll(PinStates_e Pin, int Polls, int8_t Change = 0) {
        for (int i = 0; i < Polls; i++) {
            Enc->SwitchUpdate(Pin);
            Enc->CountsUpdate(Change);
            Sim::Clock::AdvanceMs(10);
        }
    }
    zsock_t* Sub = nullptr;
    cEncoder* Enc = nullptr;
};

TEST_F(EncoderEvents, ShortPress) {
    // 50 polls are half a second, too short for a hold; the 110 polls in a later test are long
    // enough.
    Poll(true, 50);
    Poll(false, 2);
    EXPECT_EQ((std::vector<std::string>{"SwitchPressed/SwitchPressed/0", "SwitchReleased/SwitchReleased/0"}),
              Drain());
}

TEST_F(EncoderEvents, LongPressHoldsOnce) {
    Poll(true, 250);
    Poll(false, 1);
    EXPECT_EQ((std::vector<std::string>{"SwitchPressed/SwitchPressed/0", "SwitchHeld/SwitchHeld/0",
                                        "SwitchReleased/SwitchReleased/0"}),
              Drain());
}

TEST_F(EncoderEvents, UnreadablePinReleasesAPressButNotAHold) {
    // Held: a failed read changes nothing, a high pin releases.
    Poll(true, 110);
    Poll(PIN_UNKNOWN_STATE, 5);
    EXPECT_EQ(ESS_HELD, Enc->EssAbsolute);
    Poll(false, 1);
    EXPECT_EQ((std::vector<std::string>{"SwitchPressed/SwitchPressed/0", "SwitchHeld/SwitchHeld/0",
                                        "SwitchReleased/SwitchReleased/0"}),
              Drain());
    // Pressed: anything but low releases.
    Poll(true, 1);
    Poll(PIN_UNKNOWN_STATE, 1);
    EXPECT_EQ((std::vector<std::string>{"SwitchPressed/SwitchPressed/0", "SwitchReleased/SwitchReleased/0"}),
              Drain());
}

TEST_F(EncoderEvents, TurnsCountAndCombineWithASwitchEvent) {
    // The absolute count is not reset between tests, so the checks are relative: -3 and then +2
    // leave it at Before - 1.
    int32_t Before = Enc->EncoderCountsAbsolute;
    Poll(false, 1, -3);
    EXPECT_EQ(Before - 3, Enc->EncoderCountsAbsolute);
    // Pressing and turning in one poll give two messages: the press with count 0, then the turn
    // with no switch action but with the switch already shown as pressed.
    Poll(true, 1, 2);
    EXPECT_EQ(Before - 1, Enc->EncoderCountsAbsolute);
    Poll(false, 1);
    EXPECT_EQ((std::vector<std::string>{"SwitchNoAction/SwitchReleased/-3", "SwitchPressed/SwitchPressed/0",
                                        "SwitchNoAction/SwitchPressed/2", "SwitchReleased/SwitchReleased/0"}),
              Drain());
}

class EncoderPublisherEnvironment : public testing::Environment {
public:
    void TearDown() override { EncoderPublishCleanup(); }
};
// The variable exists only for its initializer, which registers the environment before the tests
// start. GoogleTest takes ownership of the object and calls its TearDown after the last test, once
// no fixture uses the publisher.
const testing::Environment* const pEncoderEnvironment =
    testing::AddGlobalTestEnvironment(new EncoderPublisherEnvironment);

}  // namespace
