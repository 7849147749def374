// Dolby bit-stream detection, the zoomable decision, the decoder handshake
// and the zoom, on the simulated FPGA.
#include <Platform/OutsideText.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Contracts/FpgaRegs.h"
#include "Devices.h"
#include "DolbyDetect.h"
#include "FpgaDecoder.h"
#include "FpgaDolbyDetect.h"
#include "FpgaLoudness.h"
#include "FpgaMatrix.h"
#include "FpgaMeters.h"
#include "FpgaPhase.h"
#include "FpgaSdiRaw.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "MixChanSet.h"
#include "ParseDolby.h"
#include "ParseDolbyZoom.h"
#include "PresetParser.h"
#include "PublishDolbyDetect.h"
#include "RackdTestSupport.h"
#include "UnitState.h"

namespace rackdtest {
namespace {

// A pair is promoted to DDS_ZOOMABLE only when both its channels carry Dolby, both sit in the same
// non-zero cluster, and the pair is the first one in that cluster. Detection on indexes 2 and 3
// with clusters 3, 3, 3, 3 stays merely detected, because cluster 3 opens at index 0. With
// clusters 1, 1, 2, 2 the same pair opens cluster 2 and becomes zoomable.
TEST(DolbyZoomable, OnlyTheOpeningPairOfAClusterWithBothChannelsDolby) {
    struct Case {
        const char* pName;
        std::vector<int> Dolby;     // mixer indexes detected
        std::vector<int> Clusters;  // cluster number of indexes 0, 1, 2, ...
        std::vector<int> Zoomable;  // indexes expected zoomable
    };
    const Case Cases[] = {
        {"pair in its own cluster", {0, 1}, {3, 3}, {0, 1}},
        {"no cluster", {0, 1}, {0, 0}, {}},
        {"split clusters", {0, 1}, {3, 4}, {}},
        {"middle of a cluster", {2, 3}, {3, 3, 3, 3}, {}},
        {"cluster opening on an even index", {2, 3}, {1, 1, 2, 2}, {2, 3}},
        {"one channel only", {4}, {0, 0, 0, 0, 5, 5}, {}},
        {"two clusters", {0, 1, 6, 7}, {1, 1, 0, 0, 0, 0, 2, 2}, {0, 1, 6, 7}},
    };
    for (const Case& C : Cases) {
        // Both arrays start at zero, so an index a case does not list counts as PCM and as
        // belonging to no cluster; cases need only name the leading indexes.
        DolbyDetectStatus_e Dds[NUM_MIXER_CHANNELS] = {};
        uint8_t Clusters[NUM_MIXER_CHANNELS] = {};
        for (int i : C.Dolby) Dds[i] = DDS_DOLBY_DETECTED;
        for (size_t i = 0; i < C.Clusters.size(); i++) Clusters[i] = static_cast<uint8_t>(C.Clusters[i]);
        cDolbyDetect::ApplyZoomableStatus(Dds, Clusters);
        for (int i = 0; i < NUM_MIXER_CHANNELS; i++) {
            bool Expected = std::find(C.Zoomable.begin(), C.Zoomable.end(), i) != C.Zoomable.end();
            bool Detected = std::find(C.Dolby.begin(), C.Dolby.end(), i) != C.Dolby.end();
            // A detected channel that misses the zoomable conditions must keep DDS_DOLBY_DETECTED
            // and not drop to PCM. Checking the whole range of indexes also catches a promotion
            // that spills onto a neighbouring pair.
            DolbyDetectStatus_e Want = Expected ? DDS_ZOOMABLE : (Detected ? DDS_DOLBY_DETECTED : DDS_PCM);
            EXPECT_EQ(Want, Dds[i]) << C.pName << ", index " << i;
        }
    }
}

TEST(DolbyDetectString, SixteenTextsUnknownAsPcm) {
    DolbyDetectStatus_e Dds[NUM_MIXER_CHANNELS] = {};
    Dds[0] = DDS_DOLBY_DETECTED;
    Dds[1] = DDS_ZOOMABLE;
    Dds[2] = DDS_REPLACED;
    // A status with no text of its own: the string must still hold an entry for it, so that the
    // later entries keep their positions, and the number goes to the diagnostics.
    Dds[3] = static_cast<DolbyDetectStatus_e>(7);
    char* pText = nullptr;
    const std::string Out = Captured([&] { pText = CreateDetectString(Dds); });
    ASSERT_NE(nullptr, pText);
    EXPECT_STREQ(
        R"(["Dolby", "Zoomable", "Replaced", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM", "PCM"])",
        pText);
    // The returned text belongs to the caller and is released with free, not delete.
    free(pText);
    EXPECT_NE(std::string::npos, Out.find("HWM_DBY_ER: Unknown detect type: 7")) << Out;
}

// Two stereo pairs from the same SDI input, each in a cluster of its own, with the decoder on the
// first. Channels, meters and pairs count from 1 here and from 0 in the code under test: channel 1
// becomes mixer index 0, and pair 1 becomes pair 0 of SDI A.
const char* SDI_DOLBY = R"({"SystemClockSource": {"Type": "Sfp-1"},
    "MeterSet": {"1": {"Source": {"Type": "Sfp-1", "Channel": 1}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Sfp-1", "Channel": 2}, "Speaker": "Right"},
                 "3": {"Source": {"Type": "Sfp-1", "Channel": 3}, "Speaker": "Left"},
                 "4": {"Source": {"Type": "Sfp-1", "Channel": 4}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false},
                 {"FirstMeter": 3, "NumberOfMeters": 2, "MuteOnPresetRecall": false}],
    "DolbySetup": {"Type": "Sfp-1", "Pair": 1}})";

// Fixture with the devices initialised on the simulated FPGA and the preset parser ready. Tests
// change the simulated inputs, advance time with Run, and then read the result from the device
// singletons or from the FPGA registers.
class Dolby : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // InitDevices reports failure with true, hence the ASSERT_FALSE.
        Captured([&] { ASSERT_FALSE(InitDevices()); });
        ParsePresetInit();
        // The unit has to be "Ok" for a pair to become zoomable; with SS_ERR the same stream is
        // graded as detected only.
        SetUnitStatus(SS_OK);
    }
    // These singletons live beyond a single test, so they are deleted here, before the board goes,
    // to keep clusters, meter masks and the like from leaking into the next test.
    void TearDown() override {
        cLoudness::DeleteInstance();
        cFpgaLoudness::DeleteInstance();
        cFpgaMeters::DeleteInstance();
        cFpgaPhase::DeleteInstance();
        cMeterStates::DeleteInstance();
        cFpgaSdiRaw::DeleteInstance();
        BoardFixture::TearDown();
    }
    // Reads the input, changes one field and writes it back, so that presence and the signal's
    // other properties stay as they were. Channel counts from 0 within the bank.
    void Bitstream(int Bank, int Channel, int Kind) {
        Sim::InputSignal S = Fpga()->Input(Bank, Channel);
        S.Bitstream = Kind;
        Fpga()->SetInput(Bank, Channel, S);
    }
    // The decoder's presence is known a second after start; a preset's
    // decoder source counts only from then on.
    void RecallAfterPresence(const char* pPreset) {
        // A tick is one 10 ms device update, so 150 ticks are 1.5 s, comfortably past the second
        // the presence needs.
        Run(150);
        Captured([&] { ParsePreset(pPreset); });
    }
    // Hands back the diagnostics printed during the ticks, which also keeps them out of the test
    // log. Run(400) stands for four seconds of device time.
    std::string Run(int Ticks) {
        return Captured([&] { Tick(Ticks); });
    }
    cDolbyDetect* Detect() { return cDolbyDetect::GetInstance(); }
    cFpgaDecoder* Decoder() { return cFpgaDecoder::GetInstance(); }
};

TEST_F(Dolby, BitstreamOnAnSdiPairIsDetectedZoomableAndAutoMuted) {
    // Both channels of the pair get the stream; a single Dolby channel would never make the pair
    // zoomable.
    Bitstream(Sim::FPGA_BANK_SDI_A, 0, 1);
    Bitstream(Sim::FPGA_BANK_SDI_A, 1, 1);
    Captured([&] { ParsePreset(SDI_DOLBY); });
    Run(400);
    EXPECT_EQ(DDS_ZOOMABLE, Detect()->Dds[0]);
    EXPECT_EQ(DDS_ZOOMABLE, Detect()->Dds[1]);
    EXPECT_EQ(DDS_PCM, Detect()->Dds[2]);
    // One bit per mixer index: indexes 0 and 1 carry a stream, which gives 0x0003.
    EXPECT_EQ(0x0003, Detect()->MixerBitstreamFlags);
    // The PCM pair has its auto-mute armed; the Dolby pair is held muted
    // by its channels and let through to the decoder.
    EXPECT_TRUE(cMixChanSet::GetInstance()->pMcs[0]->StateMute);
    EXPECT_FALSE(cMixChanSet::GetInstance()->pMcs[2]->StateMute);
    // A set bit bypasses the FPGA's auto-mute for one pair. Under the mask 0x03, pair 0 is
    // bypassed so that the stream reaches the decoder, and pair 1 stays armed.
    EXPECT_EQ(0x01, Fpga()->Get(FpgaRegs::BsBypassSdiA) & 0x03);

    // Without a decoder, or with the unit not "Ok", nothing is zoomable.
    SetUnitStatus(SS_ERR);
    Run(110);
    // Only the zoomable grade is withdrawn. The stream is still on the input, so the channel falls
    // back to detected and not to PCM.
    EXPECT_EQ(DDS_DOLBY_DETECTED, Detect()->Dds[0]);
}

// The speaker and reference sections come before the detection switches and
// the decoder input, their diagnostics too.
TEST_F(Dolby, PresetAppliesSpeakerAndReferenceBeforeTheDecoderSections) {
    // Each section holds one value that gets refused, so each leaves a diagnostic, and the
    // position of that text in the output shows when the section was applied.
    const std::string Out = Captured([] {
        ParsePreset(R"({"Clusters": [], "SpeakerOptions": {"SpeakerMute": "Bogus"},
                        "HwConfiguration": {"ReferenceLevel": {"Analog": 99, "Digital": -10}},
                        "DolbySetup": {"Type": "Analog", "Pair": 1}})");
    });
    const size_t Speaker = Out.find("Unknown speaker mute option");
    const size_t Ref = Out.find("Analog ref 99 is out of range.");
    const size_t Decoder = Out.find("Invalid Dolby decoder source type: 6");
    // The three texts must be found before their positions are compared: npos is the largest
    // size_t, so a missing later text would satisfy EXPECT_LT without proving an order.
    ASSERT_NE(std::string::npos, Speaker) << Out;
    ASSERT_NE(std::string::npos, Ref) << Out;
    ASSERT_NE(std::string::npos, Decoder) << Out;
    EXPECT_LT(Speaker, Ref) << Out;
    EXPECT_LT(Ref, Decoder) << Out;
}

// With the system clock on the internal source, a stream on the input must leave the statuses at
// PCM. The protection then rests on the FPGA's own auto-mute, which acts without the detection's
// verdict.
TEST_F(Dolby, InternalClockOrPcmChannelsAreNeverJudged) {
    Bitstream(Sim::FPGA_BANK_SDI_A, 2, 2);
    std::string Preset = SDI_DOLBY;
    // The closing brace in the search text picks out the clock's source: the meters' and the
    // decoder's "Sfp-1" are followed by a comma. Eight characters are replaced, the quoted name
    // and its brace.
    Preset.replace(Preset.find("\"Sfp-1\"}"), 8, "\"Internal\"}");
    Captured([&] { ParsePreset(Preset.c_str()); });
    Run(400);
    for (int i = 0; i < NUM_MIXER_CHANNELS; i++) EXPECT_EQ(DDS_PCM, Detect()->Dds[i]) << i;
    // The FPGA silences the pair on its own: its auto-mute is armed.
    EXPECT_TRUE(Fpga()->MixerChannel(2).AutoMuted);
    EXPECT_FALSE(Fpga()->MixerChannel(0).AutoMuted);
}

// A channel whose Dolby flag changes after its lock wait is never heard with
// its pair's auto-mute off: not when it turns Dolby, not when it turns PCM
// again, and not when the detection drops out for one tick under a stream.
TEST_F(Dolby, AutoMuteIsArmedWheneverAChannelIsHeard) {
    Captured([&] { ParsePreset(SDI_DOLBY); });
    Run(400);
    // The starting point has to be an audible PCM pair with its auto-mute armed, otherwise the
    // transitions below would prove nothing.
    ASSERT_EQ(0x00, Fpga()->Get(FpgaRegs::BsBypassSdiA) & 0x01);
    ASSERT_TRUE(Fpga()->MixerChannel(0).Audible);
    // Switches both channels between two ticks, so the pair changes together as a real stream
    // would.
    auto Stream = [&](int Kind) {
        for (int c = 0; c < 2; c++) Bitstream(Sim::FPGA_BANK_SDI_A, c, Kind);
    };
    // Ticks, checking after each one that channels 1 and 2 are heard only
    // with the auto-mute of SDI A pair 0 armed.
    auto Step = [&](int Count, const char* pWhen) {
        for (int i = 0; i < Count; i++) {
            // One tick at a time, because a window of a single update between bypassing the
            // auto-mute and muting the channel is exactly what must not exist.
            Run(1);
            const bool Armed = (Fpga()->Get(FpgaRegs::BsBypassSdiA) & 0x01) == 0;
            for (int m = 0; m < 2; m++) {
                const Sim::MixerChannelResult R = Fpga()->MixerChannel(m);
                // Either the auto-mute is armed or the channel's gain is zero. This holds the
                // order of steps: mute first and bypass afterwards when Dolby arrives, arm first
                // and unmute afterwards when it goes.
                EXPECT_TRUE(Armed || R.Coefficient == 0) << pWhen << ", tick " << i << ", channel " << m;
                // The stricter condition, whatever the registers say: a bit-stream must never be
                // audible as noise.
                EXPECT_FALSE(R.Audible && R.Source.Bitstream != 0)
                    << pWhen << ", tick " << i << ", channel " << m;
            }
        }
    };
    // The settled state under a stream. The channel is muted by StateMute while its state machine
    // stays in normal operation, and pair 0 has its auto-mute bypassed so that the decoder gets
    // the data.
    auto HeldForDolby = [&] {
        EXPECT_TRUE(cMixChanSet::GetInstance()->pMcs[0]->StateMute);
        EXPECT_EQ(MCS_NORMAL_OPERATION, cMixChanSet::GetInstance()->pMcs[0]->CurrentState);
        EXPECT_EQ(0x01, Fpga()->Get(FpgaRegs::BsBypassSdiA) & 0x03);
    };

    Stream(1);
    Step(20, "PCM to Dolby");
    HeldForDolby();

    Stream(0);
    Step(20, "Dolby to PCM");
    // Back on PCM the whole change is undone: the channel's mute is released, the bypass bit is
    // cleared and the sound returns.
    EXPECT_FALSE(cMixChanSet::GetInstance()->pMcs[0]->StateMute);
    EXPECT_EQ(0x00, Fpga()->Get(FpgaRegs::BsBypassSdiA) & 0x03);
    EXPECT_TRUE(Fpga()->MixerChannel(0).Audible);

    Stream(1);
    Step(20, "Dolby again");
    HeldForDolby();
    // The detection misses the stream for one tick.
    Stream(0);
    // A single tick without the stream, the shortest drop-out the detection can see. The per-tick
    // checks that follow cover the recovery from it.
    Run(1);
    Stream(1);
    Step(20, "detection flickering");
    HeldForDolby();
    EXPECT_FALSE(Fpga()->MixerChannel(0).Audible);
}

// Two detections share the pairs' auto-mutes: one of them being on is enough to keep the pairs
// armed, and with both off the pairs are bypassed. The per-pair setting counts only while a
// detection is on.
TEST_F(Dolby, DetectionSwitchesAndPairAutoMutes) {
    cFpgaDolbyDetect* p = cFpgaDolbyDetect::GetInstance();
    p->SetPaDetectEnable(false);  // NA still on: every pair armed
    EXPECT_EQ(0x00, Fpga()->Get(FpgaRegs::BsBypassSdiA));
    // AES has four pairs, so only the low four bits of its register are compared, against eight
    // for each SDI register.
    EXPECT_EQ(0x00, Fpga()->Get(FpgaRegs::BsBypassAes) & 0x0F);
    p->SetNonAudioDetectEnable(false);
    EXPECT_EQ(0xFF, Fpga()->Get(FpgaRegs::BsBypassSdiA));
    EXPECT_EQ(0xFF, Fpga()->Get(FpgaRegs::BsBypassSdiB));
    EXPECT_EQ(0x0F, Fpga()->Get(FpgaRegs::BsBypassAes) & 0x0F);
    // With both detections off, their two enable bits in the control register, 0x0C together, are
    // clear as well.
    EXPECT_EQ(0, Fpga()->Get(FpgaRegs::BsControl) & 0x0C);
    // The write count tells "not written" apart from "written with the same value", which reading
    // the register could not.
    const size_t Writes = FpgaWrites(FpgaRegs::BsBypassSdiA);
    p->SetBitstreamAutoMuteEnable(SIT_SDI_A, 4, true);  // all bypassed: nothing written
    EXPECT_EQ(Writes, FpgaWrites(FpgaRegs::BsBypassSdiA));

    // With one detection back on, the pairs are armed again, and the cases below start from
    // cleared bypass bits.
    p->SetPaDetectEnable(true);
    struct Case {
        SysInputTypes_e Type;
        uint8_t Channel;
        bool Enable;
        uint8_t Register, Value;
    };
    // The bit is the channel divided by two, and disabling the auto-mute sets it. Channel 5 is
    // pair 2, bit 0x04; channel 15 is pair 7, bit 0x80; AES channel 7 is pair 3, bit 0x08. The
    // order matters: the last case clears what the first one set.
    const Case Cases[] = {{SIT_SDI_A, 5, false, FpgaRegs::BsBypassSdiA, 0x04},
                          {SIT_SDI_B, 15, false, FpgaRegs::BsBypassSdiB, 0x80},
                          {SIT_AES, 7, false, FpgaRegs::BsBypassAes, 0x08},
                          {SIT_SDI_A, 5, true, FpgaRegs::BsBypassSdiA, 0x00}};
    for (const Case& C : Cases) {
        p->SetBitstreamAutoMuteEnable(C.Type, C.Channel, C.Enable);
        EXPECT_EQ(C.Value, Fpga()->Get(C.Register) & (C.Register == FpgaRegs::BsBypassAes ? 0x0F : 0xFF))
            << int(C.Channel);
    }
    // AES channels run from 0 to 7, so 8 is the first one out of bounds. It is reported with the
    // numeric input type and the channel.
    const std::string Out = Captured([&] { p->SetBitstreamAutoMuteEnable(SIT_AES, 8, false); });
    EXPECT_NE(std::string::npos,
              Out.find("FPGA_ERROR: Channel out of bounds in AutoMuteEnable. Type: 5  Chan: 8"));
    // MADI pairs have no bypass register. The sum over the three registers shows that the request
    // writes none of them, even though the channel is valid.
    const size_t MadiWrites = FpgaWrites(FpgaRegs::BsBypassSdiA) + FpgaWrites(FpgaRegs::BsBypassSdiB) +
                              FpgaWrites(FpgaRegs::BsBypassAes);
    p->SetBitstreamAutoMuteEnable(SIT_MADI, 0, false);
    EXPECT_EQ(MadiWrites, FpgaWrites(FpgaRegs::BsBypassSdiA) + FpgaWrites(FpgaRegs::BsBypassSdiB) +
                              FpgaWrites(FpgaRegs::BsBypassAes));
}

// The handshake runs in turns: the daemon sends the enable, the decoder asks with "SendClocks",
// the daemon switches the clocks on, and the decoder answers "Decoding". Each message is acted on
// in a later tick, so a Run follows each of them.
TEST_F(Dolby, HandshakeReachesDecodingWithTheDecoderSide) {
    Bitstream(Sim::FPGA_BANK_SDI_A, 0, 1);
    Bitstream(Sim::FPGA_BANK_SDI_A, 1, 1);
    RecallAfterPresence(SDI_DOLBY);
    Run(400);
    ASSERT_EQ(FDS_WAIT_FOR_CLOCK_REQUEST, Decoder()->State);
    EXPECT_TRUE(Decoder()->DecoderEnabledSent);
    // The mask 0x67 keeps the source selection and leaves out 0x80, the bit that switches the
    // decoder's clocks. The two are checked apart because the source is chosen well before the
    // clocks are allowed.
    EXPECT_EQ(0x40, Fpga()->Get(FpgaRegs::DolbySource) & 0x67);  // SDI A pair 0
    // No clocks yet: they wait for the decoder's request, even though source and enable are in
    // place.
    EXPECT_EQ(0, Fpga()->Get(FpgaRegs::DolbySource) & 0x80);
    ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "SendClocks"})");
    Run(1);
    EXPECT_EQ(FDS_WAIT_FOR_DECODE_MESSAGE, Decoder()->State);
    EXPECT_EQ(0x80, Fpga()->Get(FpgaRegs::DolbySource) & 0x80);
    EXPECT_TRUE(Fpga()->DecoderFed());
    ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "Decoding"})");
    Run(5);
    EXPECT_EQ(FDS_DECODING, Decoder()->State);
    EXPECT_TRUE(Decoder()->DolbyOutputsAreValid());

    // The decoder stops: error, clocks off, a fresh enable.
    ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "Idle"})");
    // The error state lasts long enough to be seen after one tick. Two more ticks bring the
    // handshake back to waiting for a clock request, with the clocks off.
    Run(1);
    EXPECT_EQ(FDS_DECODER_ERROR, Decoder()->State);
    Run(2);
    EXPECT_EQ(FDS_WAIT_FOR_CLOCK_REQUEST, Decoder()->State);
    EXPECT_EQ(0, Fpga()->Get(FpgaRegs::DolbySource) & 0x80);
    // Valid JSON, but an array: the handler needs an object and has to say so.
    const std::string Out = Captured([] { ParseDolbyMessage("DolbyOutputValid", "[1, 2]"); });
    EXPECT_NE(std::string::npos, Out.find("HWM_DBY_ER: Dolby message is not a JSON object.")) << Out;
}

// A preset recalled while decoding: the same decoder source keeps the decoding,
// another one goes through switching once the routing has written it; either
// way a later decoder reset (a module pulled and put back) gets its clocks.
class DolbyRecall : public Dolby {
protected:
    // Reaches decoding with SDI_DOLBY, recalls Preset on top of it, then has the decoder report a
    // reset. SourceAfter is the source selection expected in the register: 0x40 is SDI A pair 0,
    // the one already in use, and 0x41 is pair 1.
    void RecallWhileDecodingThenReset(const std::string& Preset, uint8_t SourceAfter) {
        RecallAfterPresence(SDI_DOLBY);
        Run(400);
        ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "SendClocks"})");
        Run(1);
        ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "Decoding"})");
        Run(5);
        ASSERT_EQ(FDS_DECODING, Decoder()->State);

        Captured([&] { ParsePreset(Preset.c_str()); });
        // Four seconds, enough for the recall's routing and for a switch of source to finish
        // before the state is judged.
        Run(400);
        EXPECT_EQ(SourceAfter, Fpga()->Get(FpgaRegs::DolbySource) & 0x67);
        // With the source unchanged no new message from the decoder is needed. After a change the
        // clocks come back without a fresh "SendClocks", and only the "Decoding" answer is still
        // awaited.
        if (SourceAfter == 0x40) {
            EXPECT_EQ(FDS_DECODING, Decoder()->State);
            EXPECT_EQ(0x80, Fpga()->Get(FpgaRegs::DolbySource) & 0x80);
        } else {
            EXPECT_EQ(FDS_WAIT_FOR_DECODE_MESSAGE, Decoder()->State);
            EXPECT_EQ(0x80, Fpga()->Get(FpgaRegs::DolbySource) & 0x80);
            ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "Decoding"})");
            Run(5);
            EXPECT_EQ(FDS_DECODING, Decoder()->State);
        }

        // After a reset the old clock grant no longer holds: the handshake must return to waiting,
        // and a new "SendClocks" must turn the clocks on again. A recall that left stale state
        // behind would get stuck here.
        ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "InReset"})");
        Run(3);
        ASSERT_EQ(FDS_WAIT_FOR_CLOCK_REQUEST, Decoder()->State);
        ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "SendClocks"})");
        Run(1);
        EXPECT_EQ(FDS_WAIT_FOR_DECODE_MESSAGE, Decoder()->State);
        EXPECT_EQ(0x80, Fpga()->Get(FpgaRegs::DolbySource) & 0x80);
    }
};

TEST_F(DolbyRecall, SameSourceKeepsDecodingAndTheHandshakeAfterAReset) {
    RecallWhileDecodingThenReset(SDI_DOLBY, 0x40);
}

TEST_F(DolbyRecall, OtherPairSwitchesAndTheHandshakeAfterAReset) {
    std::string OtherPair = SDI_DOLBY;
    // "Pair" occurs once in the preset, in DolbySetup. Pair 2 there is pair 1 in the code, hence
    // 0x41 as the expected selection.
    OtherPair.replace(OtherPair.find("\"Pair\": 1"), 9, "\"Pair\": 2");
    RecallWhileDecodingThenReset(OtherPair, 0x41);
}

TEST_F(Dolby, LostSourceSleepsAndStatusNeverSaysEnabledMeanwhile) {
    RecallAfterPresence(SDI_DOLBY);
    Run(400);
    ASSERT_EQ(FDS_WAIT_FOR_CLOCK_REQUEST, Decoder()->State);
    for (int c = 0; c < 2; c++) {
        // The loss is shown in two places, the input signals of both channels and the FPGA's
        // status register.
        Sim::InputSignal S = Fpga()->Input(Sim::FPGA_BANK_SDI_A, c);
        S.Present = false;
        Fpga()->SetInput(Sim::FPGA_BANK_SDI_A, c, S);
    }
    Fpga()->Set(FpgaRegs::GlobalStatus, 0x04);  // SDI A absent
    Run(50);
    EXPECT_EQ(FDS_WAIT_FOR_VALID_SOURCE_A, Decoder()->State);
    // The record of the enable is dropped with the source, so that the status does not go on
    // calling the decoder enabled while the handshake sleeps.
    EXPECT_FALSE(Decoder()->DecoderEnabledSent);
}

// The decoder manager's side of the handshake, on the virtual clock: what the
// daemon's loop sends it, each word with the loop time it went out at.
class DecoderWords : public Dolby {
protected:
    using Lines = std::vector<std::string>;
    // The publisher is detached first: it belongs to ValidData, which is destroyed with the
    // fixture, and the daemon's code must not be left holding it.
    void TearDown() override {
        DolbyDetectPublisherSet(nullptr);
        Dolby::TearDown();
    }
    // The daemon's loop for up to Ms: the device update every 10 ms and, with
    // Status, the decoder's status at every whole second of the loop's time.
    // Stops early once Done holds. Lines "<ms> <topic> <word>".
    Lines Live(int Ms, bool Status, const std::function<bool(const Lines&)>& Done = nullptr) {
        Lines Got;
        // The diagnostics of successive calls add up in Out, so a test can count a message over
        // several of them, or clear Out to begin a new count.
        Out += Captured([&] {
            // Done is tested before an update, so a condition that already holds costs no time.
            // Without Done the loop runs for the full Ms.
            for (int t = 0; t < Ms && !(Done && Done(Got)); t += 10) {
                // The clock moves before the update, so a word carries the time of the update that
                // sent it; the very first one is stamped 10, not 0.
                LoopMs += 10;
                Tick(1);
                if (Status && LoopMs % 1000 == 0) Decoder()->PublishStatus();
                for (const std::string& W : DecoderCommands->Take()) Got.push_back(At(LoopMs, W));
                // Only a test that sets up ValidData reads this second socket. Searching backwards
                // from position 0 is a prefix test, which lets other topics on the same socket
                // pass unrecorded.
                if (ValidData)
                    for (const std::string& W : ValidData->Take())
                        if (W.rfind("DolbyValidData ", 0) == 0) Got.push_back(At(LoopMs, W));
            }
        });
        return Got;
    }
    // Gives up after 120 s of loop time. The check afterwards makes a state that was never reached
    // a failure here, and not a puzzle later in the test.
    Lines LiveUntil(FpgaDecoderState_e State) {
        Lines Got = Live(120000, false, [&](const Lines&) { return Decoder()->State == State; });
        EXPECT_EQ(State, Decoder()->State);
        return Got;
    }
    // Stops after the update that brings the count up to Count. Several words from one update are
    // all kept, so the result can be longer, and it is shorter if MaxMs runs out first.
    Lines LiveForLines(size_t Count, int MaxMs) {
        return Live(MaxMs, false, [&](const Lines& Got) { return Got.size() >= Count; });
    }
    // Presence known, the preset's source usable and the decoder enabled.
    void Enabled(const char* pPreset) {
        Live(1500, false);
        Captured([&] { ParsePreset(pPreset); });
        LiveUntil(FDS_WAIT_FOR_CLOCK_REQUEST);
    }
    // Waits for each state before sending the next message, since the handshake takes the
    // decoder's answers in order.
    void Decoding(const char* pPreset) {
        Enabled(pPreset);
        ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "SendClocks"})");
        LiveUntil(FDS_WAIT_FOR_DECODE_MESSAGE);
        ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "Decoding"})");
        LiveUntil(FDS_DECODING);
    }
    static std::string At(int Ms, const std::string& Words) { return std::to_string(Ms) + " " + Words; }
    // std::stoi reads the leading digits and stops at the space, so "1000 DecoderEnabled False"
    // gives 1000.
    static int TimeOf(const std::string& Line) { return std::stoi(Line); }
    // Each line's words, and its time after the line before (the first one:
    // after From) within the gap and one 10 ms update more: the bus transfers
    // move the virtual clock too, so a time-out falls in one update or the next.
    struct Gap {
        int Ms;
        std::string Words;
    };
    static void ExpectGaps(const Lines& Got, int From, const std::vector<Gap>& Expected) {
        // The counts must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(Expected.size(), Got.size()) << testing::PrintToString(Got);
        int Before = From;
        for (size_t i = 0; i < Got.size(); i++) {
            EXPECT_EQ(Expected[i].Words, Got[i].substr(Got[i].find(' ') + 1)) << i;
            const int Elapsed = TimeOf(Got[i]) - Before;
            EXPECT_GE(Elapsed, Expected[i].Ms) << Got[i] << " after " << Before;
            EXPECT_LE(Elapsed, Expected[i].Ms + 10) << Got[i] << " after " << Before;
            // The next gap is measured from the time actually seen, not the expected one, so the
            // 10 ms of slack does not add up over the lines.
            Before = TimeOf(Got[i]);
        }
    }
    bool ClocksOn() { return (Fpga()->Get(FpgaRegs::DolbySource) & 0x80) != 0; }

    // Loop time in ms, carried on from one Live call to the next. Run does not move it, so the
    // tests on this fixture step with Live or its helpers.
    int LoopMs = 0;
    std::string Out;
    // Stays empty unless a test needs the valid-data reports.
    std::unique_ptr<PeerReader> ValidData;
};

TEST_F(DecoderWords, NoCardIsToldOnceASecondAndItsStateIgnored) {
    Chip<Sim::Sx1509Chip>(0, 0x3E)->SetInputLevel(4, true);  // the card's absence pin
    const Lines Start = Live(5000, true);
    // The pin is read about a second after start.
    ASSERT_GE(Start.size(), 4u);
    // The fourth line is the first one sent once the pin is known. Its time is not fixed to the
    // millisecond, so it is taken from the output, held between 1000 and 1100 ms, and then used in
    // the expected list.
    const int Pin = TimeOf(Start[3]);
    EXPECT_GT(Pin, 1000);
    EXPECT_LT(Pin, 1100);
    // Until the pin has been read the daemon can only say that the decoder is not enabled. From
    // then on it says that the decoder is not present, at once and again at each whole second,
    // each time with the clocks reported invalid.
    const Lines Expected = {At(10, "DecoderEnabled False"),   At(10, "DolbyClocksValid False"),
                            At(1000, "DecoderEnabled False"),  // not read yet
                            At(Pin, "DecoderPresent False"),  At(Pin, "DolbyClocksValid False"),
                            At(2000, "DecoderPresent False"), At(2000, "DolbyClocksValid False"),
                            At(3000, "DecoderPresent False"), At(3000, "DolbyClocksValid False"),
                            At(4000, "DecoderPresent False"), At(4000, "DolbyClocksValid False"),
                            At(5000, "DecoderPresent False"), At(5000, "DolbyClocksValid False")};
    EXPECT_EQ(Expected, Start);
    EXPECT_EQ(FDS_NO_DECODER, Decoder()->State);

    // A decoder state (from nowhere) changes nothing: no clocks, no enable.
    Captured([&] { ParsePreset(SDI_DOLBY); });
    ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "SendClocks"})");
    EXPECT_EQ((Lines{At(6000, "DecoderPresent False"), At(6000, "DolbyClocksValid False"),
                     At(7000, "DecoderPresent False"), At(7000, "DolbyClocksValid False")}),
              Live(2000, true));
    EXPECT_EQ(FDS_NO_DECODER, Decoder()->State);
    // The request is dropped, not stored, so it could not switch the clocks on at some later
    // point.
    EXPECT_FALSE(Decoder()->DecoderRequestedClocks);
    EXPECT_FALSE(ClocksOn());
}

// Silent after the enable: every 30 s the clocks are reported invalid and the
// enable repeated. Silent after the clocks: every 10 s they are sent again.
TEST_F(DecoderWords, SilentDecoderTimesOut) {
    // Returns right after the update in which the enable went out, which is where the first 30 s
    // begin.
    Enabled(SDI_DOLBY);
    // Two full rounds take 30000 + 10 + 30000 + 10 = 60020 ms, so 61 s hold exactly four words and
    // leave no room for a third time-out. The repeated enable follows the invalid report by one
    // update.
    ExpectGaps(Live(61000, false), LoopMs,
               {{30000, "DolbyClocksValid False"},
                {10, "DecoderEnabled True"},
                {30000, "DolbyClocksValid False"},
                {10, "DecoderEnabled True"}});
    EXPECT_EQ(2u,
              CountOf(Out, "DOLBY_ERROR : \n\nTimed out waiting for clock request message @@@@@@@@@@@@.\n\n"))
        << Out;
    EXPECT_FALSE(ClocksOn());
    EXPECT_EQ(FDS_WAIT_FOR_CLOCK_REQUEST, Decoder()->State);

    ParseDolbyMessage("DolbyOutputValid", R"({"DecoderState": "SendClocks"})");
    // The answer to the clock request is due in the very next update.
    const int Next = LoopMs + 10;
    ASSERT_EQ((Lines{At(Next, "DolbyClocksValid True")}), Live(10, false));
    Out.clear();
    // The gap is the 10 s time-out plus one update for going back and sending again. Two of them
    // make 20020 ms, so a third cannot fall within the 21 s.
    ExpectGaps(Live(21000, false), LoopMs,
               {{10010, "DolbyClocksValid True"}, {10010, "DolbyClocksValid True"}});
    EXPECT_EQ(2u, CountOf(Out, "DOLBY_ERROR : Timed out waiting for decoder start.\n")) << Out;
    // This time-out repeats the word but leaves the clocks running, unlike the one above, where
    // they were never switched on.
    EXPECT_TRUE(ClocksOn());
    EXPECT_EQ(FDS_WAIT_FOR_DECODE_MESSAGE, Decoder()->State);
}

// The same layout from AES: channels 5 and 6 are the third pair, which is pair 2 in the code. The
// clock stays on SDI, so losing the AES pair does not take the system clock with it.
const char* AES_DOLBY = R"({"SystemClockSource": {"Type": "Sfp-1"},
    "MeterSet": {"1": {"Source": {"Type": "Aes", "Channel": 5}, "Speaker": "Left"},
                 "2": {"Source": {"Type": "Aes", "Channel": 6}, "Speaker": "Right"}},
    "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}],
    "DolbySetup": {"Type": "Aes", "Pair": 3}})";

TEST_F(DecoderWords, SourceLostWhileDecodingStopsTheClocksUntilItIsBack) {
    // Starts from a decoder that is already running, since only then are there clocks to be
    // withdrawn.
    Decoding(AES_DOLBY);
    ASSERT_EQ(DIT_AES, Decoder()->DolbyInputType);
    ASSERT_EQ(2, Decoder()->DolbyInputPair);
    ASSERT_TRUE(ClocksOn());
    SetAesPairPresent(2, false);
    // Switching stops them a second time; then nothing until the source is back.
    const Lines Lost = Live(5000, false);
    ASSERT_EQ(2u, Lost.size()) << testing::PrintToString(Lost);
    for (const std::string& L : Lost) EXPECT_NE(std::string::npos, L.find(" DolbyClocksValid False")) << L;
    EXPECT_EQ(FDS_WAIT_FOR_SOURCE_VALID_B, Decoder()->State);
    EXPECT_FALSE(ClocksOn());
    EXPECT_EQ(0x10, Fpga()->Get(FpgaRegs::BsControl) & 0x10);  // the decoder's source muted

    SetAesPairPresent(2, true);
    // The decoder was enabled before the loss, so the return needs neither a new enable nor a new
    // request: a single "DolbyClocksValid True" goes out and the handshake waits for the decoder
    // to decode.
    const Lines Back = LiveUntil(FDS_WAIT_FOR_DECODE_MESSAGE);
    ASSERT_EQ(1u, Back.size()) << testing::PrintToString(Back);
    EXPECT_NE(std::string::npos, Back[0].find(" DolbyClocksValid True")) << Back[0];
    EXPECT_TRUE(ClocksOn());
    EXPECT_EQ(0x00, Fpga()->Get(FpgaRegs::BsControl) & 0x10);
}

// While decoding: the first check 40 s in, then every 10 s, or 60 s after a
// period without valid data from the decoder-fed meters.
TEST_F(DecoderWords, ValidDataAfterFortySecondsThenEveryTenOrAMinuteAfterNone) {
    // The reader has to be in place before decoding starts, since the reports are sent through its
    // publisher.
    ValidData = std::make_unique<PeerReader>();
    DolbyDetectPublisherSet(ValidData->Pub());
    Decoding(SDI_DOLBY);
    cMeterStates* pStates = cMeterStates::GetInstance();
    // A zero mask means that no meter listens to the decoder. There is nothing to find fault with,
    // so the reports must say valid.
    ASSERT_EQ(0u, pStates->mlDolbyChannels);  // no meter fed by the decoder: valid
    const std::string Valid = R"(DolbyValidData {"State": true})";
    const std::string Invalid = R"(DolbyValidData {"State": false})";
    ExpectGaps(LiveForLines(3, 70000), LoopMs, {{40000, Valid}, {10000, Valid}, {10000, Valid}});
    // Decoder-fed meters without valid data for a whole period.
    pStates->mlDolbyChannels = 0x3;
    // Meters 1 and 2 are now fed by the decoder and neither has shown valid data, so the report
    // due 10 s later turns to false.
    pStates->mlValidDolbyData = 0;
    ExpectGaps(LiveForLines(1, 20000), LoopMs, {{10000, Invalid}});
    // One of the two meters is enough for a valid report. The negative report stretched the wait
    // to 60 s; after the good one it is 10 s again, and 70 s in all fit in the 80 s allowed.
    pStates->mlValidDolbyData = 0x2;
    ExpectGaps(LiveForLines(2, 80000), LoopMs, {{60000, Valid}, {10000, Valid}});
    EXPECT_EQ(FDS_DECODING, Decoder()->State);
}

using DecoderWordsDeathTest = Dolby;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is what the alias
// of the fixture is for.
TEST_F(DecoderWordsDeathTest, AWordWithoutItsSocketEndsTheProcess) {
    // In this style the child process starts the test program anew and runs this one test up to
    // the statement, so it does not inherit a fork of a process with other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no publisher set, the three kinds of word end in the same check, so each pattern names
    // PublishEnable. The pattern leaves the line number open but fixes the source name, the
    // function and the failed condition.
    DolbyCommandPublisherSet(nullptr);
    EXPECT_DEATH(PublishDecoderPresent(false),
                 "FpgaDecoder:[0-9]+ PublishEnable\\(\\): __null != pDolbyCommandPub");
    EXPECT_DEATH(PublishDecoderInputValid(true), "FpgaDecoder:[0-9]+ PublishEnable\\(\\)");
    EXPECT_DEATH(PublishDecoderEnable(true), "FpgaDecoder:[0-9]+ PublishEnable\\(\\)");
}

TEST_F(DecoderWordsDeathTest, ReadersWithoutALoopEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The check on the loop must come first and end the process: a listener without a loop would
    // never receive anything.
    EXPECT_DEATH(DolbyListenerCreate(nullptr, "127.0.0.1"),
                 "ParseDolby:[0-9]+ DolbyListenerCreate\\(\\): __null != pLoop");
    EXPECT_DEATH(JsonParseFpCreate(nullptr, "127.0.0.1"),
                 "ParseDolbyZoom:[0-9]+ JsonParseFpCreate\\(\\): __null != pInitLoop");
}

TEST_F(Dolby, ZoomPairRoutesTheDecoderOutputs) {
    RecallAfterPresence(SDI_DOLBY);
    Run(200);
    struct Case {
        const char* pText;
        const char* pLine;
    };
    // Pairs run from 1 to 8, so 0 and 9 are the nearest values outside. A number given as a string
    // is not converted but read as 0, which the range check then refuses.
    const Case Refused[] = {{R"({"Pair": 9})", "Pair number out of range for Dolby Zoom: 9"},
                            {R"({"Pair": 0})", "Pair number out of range for Dolby Zoom: 0"},
                            {R"({"Pair": "3"})", "Pair number out of range for Dolby Zoom: 0"},
                            {R"({"Other": 3})", "Pair number out of range for Dolby Zoom"},
                            {"not json", "Dolby zoom pair string could not be parsed."}};
    for (const Case& C : Refused) {
        // ParseDolbyZoomPair returns true on failure, and a refused request must leave the zoom
        // mode off.
        bool Failed = false;
        const std::string Out = Captured([&] { Failed = ParseDolbyZoomPair(C.pText); });
        EXPECT_TRUE(Failed) << C.pText;
        EXPECT_NE(std::string::npos, Out.find(C.pLine)) << Out;
        EXPECT_FALSE(cDevices::GetInstance()->InDolbyZoomMode);
    }
    // Pair 2 stands for mixer indexes 2 and 3, the second cluster of the preset.
    EXPECT_FALSE(ParseDolbyZoomPair(R"({"Pair": 2})"));
    EXPECT_TRUE(cDevices::GetInstance()->InDolbyZoomMode);
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++) {
        SysInputTypes_e Type = SIT_UNKNOWN;
        uint8_t Channel = 0;
        cFpgaMatrix::GetInstance()->GetInputTypeAndChannel(i, &Type, &Channel);
        // The decoder's ten outputs take over mixer channels 0 to 9 in order and the other six are
        // muted. The channel number is compared only for those ten, as a muted input has none that
        // matters.
        EXPECT_EQ(i < 10 ? SIT_DOLBY : SIT_MUTE, Type) << int(i);
        if (i < 10) {
            EXPECT_EQ(i, Channel);
        }
    }
    // Mixer channel 2 is fed by SDI A channel 3: pair 1.
    EXPECT_EQ(DIT_SDI_A, Decoder()->DolbyInputType);
    EXPECT_EQ(1, Decoder()->DolbyInputPair);
    EXPECT_EQ(0x41, Fpga()->Get(FpgaRegs::DolbySource) & 0x67);
    // The menu sends the zoom again: the matrix now carries the decoder's
    // outputs, and the source stays what it was.
    EXPECT_FALSE(ParseDolbyZoomPair(R"({"Pair": 2})"));
    EXPECT_EQ(DIT_SDI_A, Decoder()->DolbyInputType);
    EXPECT_EQ(1, Decoder()->DolbyInputPair);
    Run(300);
    // Mixer channel 3 belonged to the pair being zoomed and now gets its sound from the decoder's
    // bank, no longer from SDI A.
    EXPECT_EQ(Sim::FPGA_BANK_DOLBY, Fpga()->MixerChannel(3).Bank);
    // The last decoder pair, channels 8 and 9, starts muted by the user mute, and channel 7 just
    // below it does not.
    EXPECT_TRUE(cMixChanSet::GetInstance()->pMcs[8]->UserMute);
    EXPECT_FALSE(cMixChanSet::GetInstance()->pMcs[7]->UserMute);
}

// The zoom's routing whatever feeds the pair: the ten decoder outputs on
// their speakers, the rest silent, every trim and delay back to nothing,
// and the decoder fed from the pair's Dolby source or from none.
TEST_F(Dolby, ZoomSetsSpeakersAndClearsTrimsAndDelays) {
    struct Case {
        const char* pSource;
        DolbyInputTypes_e Type;
        uint8_t Pair;
    };
    // Pair 1 from SDI gives the decoder SDI A pair 0. Analog cannot feed the decoder, so the zoom
    // must ask for no source at all and not keep the one the preset had chosen.
    const Case Cases[] = {{"Sfp-1", DIT_SDI_A, 0}, {"Analog", DIT_NONE, 0}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pSource);
        std::string Preset = R"({"SystemClockSource": {"Type": "Sfp-1"}, "MeterSet": {)";
        // Each of the four meters gets a trim of -6 dB and a delay of 20 ms, so that the zoom has
        // something to clear.
        for (int m = 1; m <= 4; m++)
            Preset += (m > 1 ? ", " : "") + ("\"" + std::to_string(m) + "\"") + R"(: {"Source": {"Type": ")" +
                      C.pSource + R"(", "Channel": )" + std::to_string(m) +
                      R"(}, "Speaker": "Left", "VolumeDb": -6, "DelayMs": 20})";
        Preset += R"(}, "DolbySetup": {"Type": "Sfp-1", "Pair": 1}})";
        RecallAfterPresence(Preset.c_str());
        Run(300);
        // Shows that trim, delay and decoder source were really set before the zoom. In the second
        // round it also shows that a preset recall replaces the zoom still standing from the
        // first.
        ASSERT_EQ(20, Fpga()->Delay(3));
        ASSERT_EQ(-6.0f, cMixChanSet::GetInstance()->pMcs[3]->UserTrimDb);
        ASSERT_EQ(DIT_SDI_A, Decoder()->DesiredDolbyInputType);

        EXPECT_FALSE(ParseDolbyZoomPair(R"({"Pair": 1})"));
        Run(300);
        EXPECT_EQ(C.Type, Decoder()->DesiredDolbyInputType);
        EXPECT_EQ(C.Pair, Decoder()->DesiredDolbyInputPair);
        // The first ten entries are the speakers of the decoder's outputs. The six left out are
        // zero, which is what the silent channels must show.
        const int Outputs[NUM_MIXER_CHANNELS] = {OPA_LEFT,  OPA_RIGHT, OPA_BOTH,  OPA_BOTH, OPA_LEFT,
                                                 OPA_RIGHT, OPA_LEFT,  OPA_RIGHT, OPA_LEFT, OPA_RIGHT};
        for (int i = 0; i < NUM_MIXER_CHANNELS; i++) {
            const Sim::MixerChannelResult R = Fpga()->MixerChannel(i);
            EXPECT_EQ(Outputs[i], R.Output) << i;
            EXPECT_EQ(i < 10 ? Sim::FPGA_BANK_DOLBY : 0, R.Bank) << i;
            EXPECT_EQ(0, R.DelayMs) << i;
            EXPECT_EQ(0.0f, cMixChanSet::GetInstance()->pMcs[i]->UserTrimDb) << i;
            EXPECT_EQ(i == 8 || i == 9, cMixChanSet::GetInstance()->pMcs[i]->UserMute) << i;
        }
    }
}

TEST_F(Dolby, UnparsableZoomPairIsQuotedShort) {
    // An object that is never closed, followed by 64 KiB of digits: unparsable, and far too long
    // to repeat in a diagnostic.
    const std::string Text = "{\"Pair\": " + std::string(64 * 1024, '7');
    bool Failed = false;
    const std::string Out = Captured([&] { Failed = ParseDolbyZoomPair(Text.c_str()); });
    EXPECT_TRUE(Failed);
    EXPECT_NE(std::string::npos, Out.find("JUTL_ERROR: Dolby zoom pair string could not be parsed.\n\n" +
                                          Text.substr(0, OutsideText::kQuoteChars)))
        << Out.substr(0, 200);
    // The limit covers the whole output, so the rest of the text must not turn up in a second line
    // either.
    EXPECT_LT(Out.size(), 200u);
    EXPECT_FALSE(cDevices::GetInstance()->InDolbyZoomMode);
}

TEST_F(Dolby, ZoomMixerIndexBoundRefusesSixteen) {
    // Index 15 is the last mixer channel, so 16 is the first value to be refused.
    for (uint8_t Index : {16, 17, 200}) {
        // Type and pair start with values that differ from the expected ones, which proves that a
        // refused call overwrites both and does not leave the caller with stale data.
        DolbyInputTypes_e Type = DIT_SDI_A;
        uint8_t Pair = 5;
        const std::string Out =
            Captured([&] { Decoder()->GetZoomPairAndTypeFromMixerChannel(Index, &Type, &Pair); });
        EXPECT_EQ(DIT_NONE, Type);
        EXPECT_EQ(0, Pair);
        EXPECT_NE(std::string::npos,
                  Out.find("FPGA_ERROR: Zoom mixer pair out of range: " + std::to_string(Index)));
    }
}

// The cluster message has an effect only after a zoom, so it is sent once before and once after
// ParseDolbyZoomPair.
TEST_F(Dolby, ZoomClusterSetsOutputsOnlyInZoom) {
    const char* pCluster = R"({"Speaker": ["Left", "Right", "Center", "LowFrequencyEffects", "LeftSurround",
        "RightSurround", "None", "None", "None", "None"],
        "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 6, "MuteOnPresetRecall": false}]})";
    Captured([&] { ParsePreset(SDI_DOLBY); });
    ParseDolbyMessage("DolbyZoomCluster", pCluster);
    EXPECT_EQ(0u, cMeterStates::GetInstance()->mlDolbyChannels);  // not in zoom: ignored
    ParseDolbyZoomPair(R"({"Pair": 1})");
    ParseDolbyMessage("DolbyZoomCluster", pCluster);
    // The six named speakers set bits 0 to 5, which is 0x3F; the four "None" entries set nothing.
    EXPECT_EQ(0x3Fu, cMeterStates::GetInstance()->mlDolbyChannels);
    // Two things are wrong with this message, the missing speakers and the empty cluster array,
    // and both must be reported: the first does not end the parsing.
    const std::string Out = Captured([] { ParseDolbyMessage("DolbyZoomCluster", R"({"Clusters": []})"); });
    EXPECT_NE(std::string::npos, Out.find("did not contain speaker assignments.")) << Out;
    EXPECT_NE(std::string::npos, Out.find("HWM_DBY_ER: Cluster array is empty.")) << Out;
    // Not JSON: neither speakers nor clusters.
    const std::string Bad = Captured([] { ParseDolbyMessage("DolbyZoomCluster", "not json"); });
    EXPECT_NE(std::string::npos, Bad.find("HWM_DBY_ER: Dolby cluster message was invalid")) << Bad;
    EXPECT_NE(std::string::npos,
              Bad.find("HWM_DBY_ER: Preset contained no cluster data.  All channels muted."))
        << Bad;
    // Neither of the two faulty messages touched the mask of decoder-fed meters.
    EXPECT_EQ(0x3Fu, cMeterStates::GetInstance()->mlDolbyChannels);
}

// The decoder's speakers are read from what the array holds: entries past the
// tenth are left out, missing ones and ones that are not names are "None".
TEST_F(Dolby, ZoomClusterSpeakersOfAnyLength) {
    struct Case {
        const char* pSpeakers;
        uint32_t DolbyChannels;
        const char* pTypes;  // loudness speaker type of decoder channels 1..10
        int Outputs[10];
    };
    const int B = OPA_BOTH, L = OPA_LEFT, R = OPA_RIGHT;
    // In the third case entries 0 and 2 are not names and count as "None", while "Right" and
    // "Left" keep their places at 1 and 3. That gives the mask 0x00A, the types 0201000000 and
    // outputs on channels 1 and 3 only. In the last case the eleventh and twelfth names are left
    // out.
    const Case Cases[] = {
        {R"(["Right", "Left"])", 0x003, "2100000000", {R, L, B, B, B, B, B, B, B, B}},
        {R"([])", 0x000, "0000000000", {B, B, B, B, B, B, B, B, B, B}},
        {R"([5, "Right", null, "Left"])", 0x00A, "0201000000", {B, R, B, L, B, B, B, B, B, B}},
        {R"(["Left", "Right", "Center", "LowFrequencyEffects", "LeftSurround", "RightSurround",
             "None", "None", "None", "None", "Left", "Right"])",
         0x03F,
         "1234560000",
         {L, R, B, B, L, R, B, B, B, B}},
    };
    Captured([&] { ParsePreset(SDI_DOLBY); });
    ASSERT_FALSE(ParseDolbyZoomPair(R"({"Pair": 1})"));
    Run(300);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pSpeakers);
        // Sets the bits of all ten channels beforehand, so the expected mask can only come from
        // the message clearing the unused ones.
        cMeterStates::GetInstance()->mlDolbyChannels = 0x3FF;
        const std::string Text = std::string(R"({"Speaker": )") + C.pSpeakers +
                                 R"(, "Clusters": [{"FirstMeter": 1, "NumberOfMeters": 10,
                                 "MuteOnPresetRecall": false}]})";
        const std::string Out = Captured([&] { ParseDolbyMessage("DolbyZoomCluster", Text.c_str()); });
        // Short, long and mixed arrays are accepted input, so none of them may be reported as an
        // error.
        EXPECT_EQ(std::string::npos, Out.find("HWM_DBY_ER")) << Out;
        EXPECT_EQ(C.DolbyChannels, cMeterStates::GetInstance()->mlDolbyChannels);
        // One digit per decoder channel makes the ten types a single string, and a failure shows
        // the whole assignment at a glance.
        std::string Types;
        for (int i = 0; i < 10; i++)
            Types += "0123456789"[cLoudness::GetInstance()->mMeter2SpeakerType[i] % 10];
        EXPECT_EQ(C.pTypes, Types);
        // The routing needs some ticks to reach the FPGA, whereas the mask and the types above are
        // set as soon as the message is parsed.
        Run(300);
        for (int i = 0; i < 10; i++) EXPECT_EQ(C.Outputs[i], Fpga()->MixerChannel(i).Output) << i;
    }
}

TEST_F(Dolby, ZoomClustersAreTestedAsPresetClustersAre) {
    struct Case {
        const char* pClusters;
        const char* pNumbers;  // loudness cluster of meters 1..16
        const char* pLine;
    };
    // The first case numbers its clusters in order: meters 1 and 2 get 1, meters 3 to 6 get 2. The
    // last meter is first + count - 1, so 15 with 3 gives 17, one past the end. Since the accepted
    // case comes first, the zeros expected next also show that a refused message clears the
    // clusters set before it.
    const Case Cases[] = {
        {R"([{"FirstMeter": 1, "NumberOfMeters": 2, "MuteOnPresetRecall": false},
             {"FirstMeter": 3, "NumberOfMeters": 4, "MuteOnPresetRecall": true}])",
         "1122220000000000", nullptr},
        {R"([{"FirstMeter": 15, "NumberOfMeters": 3, "MuteOnPresetRecall": false}])", "0000000000000000",
         "HWM_DBY_ER: Cluster object contained invalid number of meters.  Last meter is 17."},
        {R"([{"FirstMeter": 17, "NumberOfMeters": 0, "MuteOnPresetRecall": false}])", "0000000000000000",
         "HWM_DBY_ER: Cluster object contained invalid first meter: 17"},
        {R"([{"FirstMeter": 1, "NumberOfMeters": 2}])", "0000000000000000",
         "HWM_DBY_ER: Cluster object contained no mute object."},
        {R"([{"FirstMeter": 1, "NumberOfMeters": 9223372036854775807, "MuteOnPresetRecall": false}])",
         "0000000000000000", "invalid number of meters.  Last meter is 9223372036854775807."},
        // The asan build stops on the signed overflows these once caused.
        {R"([{"FirstMeter": -1, "NumberOfMeters": 2, "MuteOnPresetRecall": false}])", "0000000000000000",
         "HWM_DBY_ER: Cluster object contained no first meter object."},
        {R"([{"FirstMeter": -9223372036854775808, "NumberOfMeters": 9223372036854775807,
              "MuteOnPresetRecall": false}])",
         "0000000000000000", "HWM_DBY_ER: Cluster object contained no first meter object."},
        {R"([{"FirstMeter": 0, "NumberOfMeters": -9223372036854775808, "MuteOnPresetRecall": false}])",
         "0000000000000000", "HWM_DBY_ER: Cluster object contained no Number of meters object."},
    };
    Captured([&] { ParsePreset(SDI_DOLBY); });
    ASSERT_FALSE(ParseDolbyZoomPair(R"({"Pair": 1})"));
    for (const Case& C : Cases) {
        const std::string Text = std::string(R"({"Clusters": )") + C.pClusters + "}";
        const std::string Out = Captured([&] { ParseDolbyMessage("DolbyZoomCluster", Text.c_str()); });
        std::string Numbers;
        // The modulo keeps the index inside the 17 characters, so each cluster number from 0 to 16
        // gets a character of its own.
        for (uint32_t N : cLoudness::GetInstance()->mMeter2Cluster) Numbers += "0123456789abcdefg"[N % 17];
        EXPECT_EQ(C.pNumbers, Numbers) << C.pClusters;
        // A case without a line checks the cluster numbers only.
        if (C.pLine != nullptr) {
            EXPECT_NE(std::string::npos, Out.find(C.pLine)) << Out;
        }
    }
}

}  // namespace
}  // namespace rackdtest
