// The AES clock pair taken from a 1-based channel, and the audio-over-IP
// channel selects after a failed address write.
#include <gtest/gtest.h>

#include <cerrno>

#include "Contracts/FpgaRegs.h"
#include "FpgaAoip.h"
#include "FpgaInit.h"
#include "FpgaMadi.h"
#include "FpgaMatrix.h"
#include "FpgaMisc.h"
#include "FpgaSdiParsed.h"
#include "FpgaSdiRaw.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "PresetParser.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

// Channels count from 1 and the clock channel from 0, rounded down to the first of its pair:
// channel 6 is index 5 and gives 4. An explicit Pair wins over Channel, so pair 3 gives (3 - 1) *
// 2 = 4. Channel 9 lies beyond the four pairs; it is reported and falls back to 0, with the type
// still AES.
TEST(AesClockPair, TheChannelsOwnPair) {
    struct Case {
        const char* pClock;
        uint8_t ClockChannel;
        bool Refused;
    };
    const Case Cases[] = {
        {R"({"Type": "Aes", "Channel": 1})", 0, false},
        {R"({"Type": "Aes", "Channel": 2})", 0, false},
        {R"({"Type": "Aes", "Channel": 5})", 4, false},
        {R"({"Type": "Aes", "Channel": 6})", 4, false},
        {R"({"Type": "Aes", "Channel": 8})", 6, false},
        {R"({"Type": "Aes", "Channel": 9})", 0, true},
        {R"({"Type": "Aes", "Pair": 3, "Channel": 1})", 4, false},
    };
    for (const Case& C : Cases) {
        PresetSettings_s S{};
        const std::string Text = std::string(R"({"SystemClockSource": )") + C.pClock + "}";
        JsonPtr Root = ParseJson(Text);
        // S starts zeroed for each case, so a clock channel left by the case before cannot pass
        // for a result.
        const std::string Out = Captured([&] { PresetReadSettings(Root.get(), &S); });
        EXPECT_EQ(SCT_AES, S.ClockType) << C.pClock;
        EXPECT_EQ(C.ClockChannel, S.ClockChannel) << C.pClock;
        EXPECT_EQ(C.Refused, Out.find("AES system clock pair is not present or invalid") != std::string::npos)
            << C.pClock << Out;
    }
}

class AoipSelects : public BoardFixture {};

// Each slot takes an address write followed by a data write. If data went out after a failed
// address, it would land in whichever slot was addressed before.
TEST_F(AoipSelects, DataIsNotWrittenAfterItsAddressFailed) {
    // An ASSERT inside the lambda leaves just the lambda; the test is marked failed but its body
    // goes on.
    Captured([&] { ASSERT_FALSE(InitDevices()); });
    // Counted after InitDevices, so that data written during start-up does not enter the
    // comparison.
    const size_t Before = FpgaWrites(FpgaRegs::AoipGroupData);
    // One failing transfer hits the first address write, and the remaining slots must still be
    // served.
    Sim::Board::Instance().FailNextTransfers("/dev/spidev2.0", -1, 1, EIO);
    bool Failed = false;
    const std::string Out = Captured([&] { Failed = cFpgaAoip::GetInstance()->ChannelSelectsWrite(); });
    EXPECT_TRUE(Failed);
    EXPECT_NE(std::string::npos, Out.find("Unable to write extended register group address.")) << Out;
    EXPECT_EQ(std::string::npos, Out.find("Unable to write index register group data.")) << Out;
    // Fifteen slots written; the one whose address failed is left alone.
    EXPECT_EQ(Before + 15, FpgaWrites(FpgaRegs::AoipGroupData));
}

}  // namespace
}  // namespace rackdtest

namespace rackdtest {
namespace {

// These singletons keep their state beyond a test, so they are deleted before the base fixture
// takes the board down.
class InputSelects : public BoardFixture {
protected:
    void TearDown() override {
        cLoudness::DeleteInstance();
        cMeterStates::DeleteInstance();
        cFpgaSdiRaw::DeleteInstance();
        BoardFixture::TearDown();
    }
};

// Set records a source for a mixer channel and FpgaWriteMatrices carries the selections to the
// FPGA. The result is read from the simulated FPGA, so it covers the way through both calls;
// channel 15 on mixer channel 0 checks the top of the audio-over-IP range.
TEST_F(InputSelects, MadiAndAoipChannelsReachTheirMixerChannels) {
    Captured([&] { ASSERT_FALSE(InitDevices()); });
    struct Case {
        uint8_t Mixer;
        SysInputTypes_e Type;
        uint8_t Channel;  // 0-based
        int Bank;
    };
    const Case Cases[] = {{2, SIT_MADI, 5, Sim::FPGA_BANK_MADI},
                          {3, SIT_MADI, 0, Sim::FPGA_BANK_MADI},
                          {7, SIT_AOIP, 2, Sim::FPGA_BANK_AOIP},
                          {0, SIT_AOIP, 15, Sim::FPGA_BANK_AOIP}};
    for (const Case& C : Cases) cFpgaMatrix::GetInstance()->Set(C.Mixer, C.Type, C.Channel);
    Captured([] { FpgaWriteMatrices(); });
    for (const Case& C : Cases) {
        const Sim::MixerChannelResult R = Fpga()->MixerChannel(C.Mixer);
        EXPECT_EQ(C.Bank, R.Bank) << int(C.Mixer);
        EXPECT_EQ(C.Channel, R.Channel) << int(C.Mixer);
    }
}

// The signal is on the optical port, which is not the input selected after start-up. The same
// matrix entry must therefore give silence first and sound once CoaxOrOpticalSet has chosen the
// optical port.
TEST_F(InputSelects, MadiIsHeardOnTheSelectedInputOnly) {
    JsonPtr Desc = ParseJson(R"({"model": "fpga", "inputs": {"madi": {"port": "optical"}}})");
    Fpga()->UpdateFromJson(Desc.get());
    Captured([&] { ASSERT_FALSE(InitDevices()); });
    cFpgaMatrix::GetInstance()->Set(0, SIT_MADI, 0);
    Captured([] { FpgaWriteMatrices(); });
    EXPECT_FALSE(Fpga()->MixerChannel(0).Source.Present);
    // The lock state is refreshed as the daemon ticks, so it is looked at after two ticks and not
    // straight after the change.
    Tick(2);
    EXPECT_FALSE(cFpgaMadi::GetInstance()->InputIsLocked());
    cFpgaMadi::GetInstance()->CoaxOrOpticalSet(MADI_INPUT_OPTICAL);
    Captured([] { FpgaWriteMatrices(); });
    EXPECT_TRUE(Fpga()->MadiOpticalSelected());
    EXPECT_TRUE(Fpga()->MixerChannel(0).Source.Present);
    Tick(2);
    EXPECT_TRUE(cFpgaMadi::GetInstance()->InputIsLocked());
}

}  // namespace
}  // namespace rackdtest

namespace rackdtest {
namespace {

// SDI A is described as unlocked and SDI B as carrying format 1 at rate 3, which reads back as
// 0x13, format in the high half and rate in the low half.
TEST_F(InputSelects, SdiLockAndPllComeFromTheDescription) {
    JsonPtr Desc = ParseJson(R"({"model": "fpga", "inputs": {"sdi_a": {"locked": false, "pll_locked": false},
                                                               "sdi_b": {"format": 1, "rate": 3}}})");
    Fpga()->UpdateFromJson(Desc.get());
    Captured([&] { ASSERT_FALSE(InitDevices()); });
    Captured([&] { Tick(40); });  // the cages find their modules first
    EXPECT_FALSE(cFpgaSdiParsed::GetInstance()->SdiInputIsLocked(SIT_SDI_A));
    EXPECT_TRUE(cFpgaSdiParsed::GetInstance()->SdiInputIsLocked(SIT_SDI_B));
    EXPECT_EQ(0x12, Fpga()->PllStatus());
    EXPECT_EQ(0x13, Fpga()->SdiFormatByte(Sim::FPGA_BANK_SDI_B, false));
    EXPECT_EQ(0x90, Fpga()->SdiFormatByte(Sim::FPGA_BANK_SDI_B, true));
}

// Resync must silence a channel that is playing and give it back on release, without the preset
// being parsed again.
TEST_F(InputSelects, BuffersHeldInResyncPassNothing) {
    Captured([&] { ASSERT_FALSE(InitDevices()); });
    ParsePresetInit();
    SetUnitStatus(SS_OK);
    Captured([&] {
        ParsePreset(R"({"SystemClockSource": {"Type": "Internal"},
            "MeterSet": {"1": {"Source": {"Type": "Analog", "Channel": 1}, "Speaker": "Left"}},
            "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 1, "MuteOnPresetRecall": false}]})");
        // Stops at the first tick with sound; 600 ticks bound the wait if none comes.
        for (int i = 0; i < 600 && !Fpga()->MixerChannel(0).Audible; i++) Tick();
    });
    // Without sound at this point, the silence expected during resync would prove nothing.
    ASSERT_TRUE(Fpga()->MixerChannel(0).Audible);
    cFpgaMisc::GetInstance()->ResyncBuffersAssert();
    EXPECT_FALSE(Fpga()->MixerChannel(0).Audible);
    cFpgaMisc::GetInstance()->ResyncBuffersRelease();
    EXPECT_TRUE(Fpga()->MixerChannel(0).Audible);
}

}  // namespace
}  // namespace rackdtest
