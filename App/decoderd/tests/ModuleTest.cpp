// The decoder manager and the module emulator over the serial line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DecoderdTestSupport.h"

namespace {

// Runs the manager in-process against the module emulator, which has its own thread at the other
// end of the serial line. Tests change the module's side with SetDecoder and the manager's side
// with commands, front panel input or presets, then check the published messages and the
// parameters in the emulator's state file. The state machine moves only when a test calls Update
// or StepUntil; ParametersBecome merely waits, so it suits values already written. SetDecoder
// replaces the whole decoder object, so settings that should stay must be given again.
bool Contains(const std::vector<std::string>& Texts, const std::string& Part) {
    for (const auto& T : Texts)
        if (T.find(Part) != std::string::npos) return true;
    return false;
}

TEST_F(ModuleTest, BootsSetsUpAndDecodesDolbyE) {
    SetDecoder(
        "{\"boot_ms\": 50, \"stream\": \"dolby_e\", \"config\": 10, \"programs\": 8, \"bit_depth\": 2}");
    BootToDecoding();
    auto States = Texts("DolbyOutputValid");
    // An ASSERT, because front() and back() below need a message to look at.
    ASSERT_GE(States.size(), 4u);
    EXPECT_EQ("{\"DecoderState\":\"InReset\"}", States.front());
    EXPECT_TRUE(Contains(States, "\"SendClocks\""));
    EXPECT_EQ("{\"DecoderState\":\"Decoding\"}", States.back());
    // The set-up lists reached the module, read back.
    EXPECT_TRUE(ParametersBecome({{"0.0", 2}, {"12.16", 3}, {"0.4", 0}, {"0.5", 0}, {"12.33", 0}}));
    const DolbyModuleInfo_s& Info = GetModuleInfo();
    EXPECT_STREQ("Cat. 1100", Info.DecoderName);
    EXPECT_STREQ("1.2.3.4", Info.FirmwareVersion);
    EXPECT_STREQ("C1100-000123", Info.SerialNumber);
    EXPECT_NE(std::string::npos, GetVersionText().find("\"Firmware Version\":\"1.2.3.4\""));

    std::string Meta = Texts("DolbyMeta").back();
    // Position 0 ties down the start of the object, so the order of the first two members is
    // checked along with their values: bit depth 2 reads "24-bit" and config 10 reads "8x1".
    EXPECT_EQ(0u, Meta.find("{\"Bitstream Format\":\"24-bit Dolby E\",\"Program Config.\":\"8x1\""));
    EXPECT_NE(std::string::npos, Meta.find("\"Program Description\":\"Programme 1\""));
    json_t* pMeta = json_loads(Meta.c_str(), 0, nullptr);
    // One member for each of the 31 emblems, including those that read "Not Available".
    EXPECT_EQ(31u, json_object_size(pMeta));
    json_decref(pMeta);
    EXPECT_TRUE(Contains(Texts("DolbyDecodingStatus"), "\"BitstreamType\":\"E\""));
    EXPECT_TRUE(Contains(Texts("DolbyZoomCluster"), "\"P8 Mono\""));
}

TEST_F(ModuleTest, ProgrammeEightIsWrittenAsTheFirstSelectionAfterAReset) {
    BootToDecoding();
    EXPECT_TRUE(ParametersBecome({{"12.35", 0}}));
    ParseFpControl("{\"DeProgramSelect\": 8}");
    // Programmes count from 1 on the front panel and from 0 in the module, so 8 arrives as 7.
    ASSERT_TRUE(StepUntil([this] { return ModuleParameter("12.35") == 7; }, 3000));
    // The metadata follows in a later round than the write, so this keeps stepping until a message
    // names the new programme.
    ASSERT_TRUE(StepUntil([this] { return Contains(Texts("DolbyMeta"), "\"Program Id\":\"8\""); }, 3000));
    EXPECT_TRUE(Contains(Texts("DolbyMeta"), "\"Program Description\":\"Programme 8\""));
}

// The operator's programme outlives a module reset: the module is given it again,
// and metadata, description and layout name the programme the module decodes.
TEST_F(ModuleTest, ChosenProgrammeIsDecodedAndShownAfterEveryKindOfReset) {
    // Kept apart because each SetDecoder call below has to repeat the stream, or the module would
    // fall back to its default one.
    const std::string Stream = "\"stream\": \"dolby_e\", \"config\": 1, \"programs\": 3";
    SetDecoder("{\"boot_ms\": 50, " + Stream + "}");
    BootToDecoding();
    ParseFpControl("{\"DeProgramSelect\": 2}");
    ASSERT_TRUE(StepUntil([this] { return ModuleParameter("12.35") == 1; }, 3000));
    const struct {
        const char* pName;
        std::function<void()> Reset;
    } Resets[] = {
        {"disabled and enabled again",
         [this] {
             HandleDolbyCommand("DecoderEnabled", "False");
             // The module's selection dropping back to 0 proves that the reset took place. Without
             // this wait, the 1 from before could pass for a selection written again.
             ASSERT_TRUE(StepUntil([this] { return ModuleParameter("12.35") == 0; }, 3000));
             HandleDolbyCommand("DecoderEnabled", "True");
         }},
        {"line pulled and plugged again",
         [this, &Stream] {
             SetDecoder("{\"boot_ms\": 50, \"line\": false, " + Stream + "}");
             // Waits until the manager has noticed the fault before the line is plugged in again;
             // a shorter gap might go by without a reset.
             ASSERT_TRUE(StepUntil(
                 [this] { return Texts("DolbyOutputValid").back() == "{\"DecoderState\":\"InError\"}"; },
                 8000));
             SetDecoder("{\"boot_ms\": 50, " + Stream + "}");
             ASSERT_TRUE(
                 StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_ENABLE; }, 8000));
             // After the fault the manager waits to be enabled, and it needs word of valid clocks
             // again before it decodes.
             HandleDolbyCommand("DecoderEnabled", "True");
             HandleDolbyCommand("DolbyClocksValid", "True");
         }},
    };
    for (const auto& R : Resets) {
        SCOPED_TRACE(R.pName);
        R.Reset();
        // Forgets the messages gathered so far, so that metadata from before the reset does not
        // end the wait below.
        Messages.clear();
        ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_DECODING; }, 8000));
        ASSERT_TRUE(StepUntil([this] { return !Texts("DolbyMeta").empty(); }, 3000));
        EXPECT_TRUE(StepUntil([this] { return ModuleParameter("12.35") == 1; }, 3000))
            << "the module decodes " << ModuleParameter("12.35");
        const std::string Meta = Texts("DolbyMeta").back();
        EXPECT_NE(std::string::npos, Meta.find("\"Program Id\":\"2\"")) << Meta;
        EXPECT_NE(std::string::npos, Meta.find("\"Program Description\":\"Programme 2\"")) << Meta;
        // Stops here if no layout was published, since back() needs at least one entry.
        ASSERT_FALSE(Texts("DolbyZoomCluster").empty());
        // "P2 Mono" of 5.1+1+1: the downmix meters show the centre alone.
        EXPECT_NE(std::string::npos, Texts("DolbyZoomCluster").back().find("\"Center\",\"None\",\"None\""));
    }
}

TEST_F(ModuleTest, PresetSettingsReachTheModuleOnceAndAFailedWriteIsRetried) {
    BootToDecoding();
    const char* pPreset =
        "{\"DolbySetup\": {\"EmulationModeMainOut\": \"RfMode\", \"DownmixOutputMixMode\": \"Lo/Ro\","
        " \"StreamMutes\": {\"Pcm\": \"Mute\", \"Dd+\": \"Mute\"}, \"Dd+MixMode\": \"AudioDescription\"}}";
    ParsePreset(pPreset);
    // The emulator's state file may be written between two of the writes: wait for all of them.
    EXPECT_TRUE(ParametersBecome({{"20.2", 3}, {"20.4", 3}, {"24.5", 2}, {"4.0", 9}, {"12.18", 2}}));
    // The same settings again: no exchange at all.
    uint8_t Before = cProt::GetInstance()->GetNextSequence();
    ParsePreset(pPreset);
    // The sequence number serves as a counter of exchanges: each command sent uses one up, so an
    // unchanged number means nothing went out.
    EXPECT_EQ(Before, cProt::GetInstance()->GetNextSequence());

    // A write the module does not answer fails; the same preset then tries again.
    SetDecoder("{\"boot_ms\": 50, \"timeouts\": 1}");
    const char* pOther = "{\"DolbySetup\": {\"EmulationModeMainOut\": \"None\"}}";
    std::string Out = Captured([&] { ParsePreset(pOther); });
    EXPECT_NE(std::string::npos, Out.find("could not be written"));
    // "None" is written as 0, so any other value shows that the unanswered write did not take
    // effect.
    EXPECT_NE(0, ModuleParameter("20.2"));
    Before = cProt::GetInstance()->GetNextSequence();
    ParsePreset(pOther);
    // The failed setting must not be remembered as written, or the same preset would be skipped
    // just like the repeated one above.
    EXPECT_NE(Before, cProt::GetInstance()->GetNextSequence());
    EXPECT_TRUE(ParametersBecome({{"20.2", 0}, {"20.4", 0}}));
}

TEST_F(ModuleTest, MixModeIsWrittenAtOnceWhateverTheModuleDoes) {
    // Held in reset the module does not answer: the write is tried and fails, and the next
    // set-up writes the mode.
    uint8_t Before = cProt::GetInstance()->GetNextSequence();
    std::string Out = Captured([] { EXPECT_TRUE(SetDpMixType(1)); });
    // A used-up sequence number shows that the write was tried even though the module is in reset.
    EXPECT_NE(Before, cProt::GetInstance()->GetNextSequence());
    EXPECT_NE(std::string::npos, Out.find("DOLBY_ERR : Token DDPlus_mixSel could not be written.")) << Out;
    BootToDecoding();
    // Nothing sets the mode again after the failed write, so the 1 can only come from the set-up
    // during boot.
    EXPECT_TRUE(ParametersBecome({{"12.18", 1}}));
    ParseFpControl("{\"Dd+MixMode\": \"MainContent\"}");
    // Two modes in quick succession: the later one has to stand, and "Mixed" is written as 0.
    ParseFpControl("{\"Dd+MixMode\": \"Mixed\"}");
    EXPECT_TRUE(ParametersBecome({{"12.18", 0}}));
    // A module given up for absent is still written to from the front panel.
    HandleDolbyCommand("DecoderPresent", "False");
    Before = cProt::GetInstance()->GetNextSequence();
    ParseFpControl("{\"Dd+MixMode\": \"AudioDescription\"}");
    EXPECT_NE(Before, cProt::GetInstance()->GetNextSequence());
    EXPECT_TRUE(ParametersBecome({{"12.18", 2}}));
}

TEST_F(ModuleTest, LineFaultsAreSurvivedAndCrcBurstsCounted) {
    SetDecoder("{\"boot_ms\": 50, \"stream\": \"dd\", \"acmod\": 1}");
    BootToDecoding();
    EXPECT_TRUE(Contains(Texts("DolbyZoomCluster"), "\"Mono\""));
    // A preset without decoder settings brings the defaults: CRC counting on.
    ParsePreset("{}");
    EXPECT_TRUE(cMeta::GetInstance()->GetCrcEnable());
    // One stray byte, one rejected checksum, one lost reply: each costs at most one round.
    SetDecoder(
        "{\"boot_ms\": 50, \"stream\": \"dd\", \"acmod\": 1, \"stray_bytes\": 3, \"reject_checksums\": 1,"
        " \"timeouts\": 1, \"crc_errors\": 5}");
    // The count must reach exactly 5 although a stray byte, a rejected checksum and a lost reply
    // disturb the exchanges meanwhile.
    ASSERT_TRUE(StepUntil([this] { return Contains(Texts("DolbyCrc"), "{\"Count\":5}"); }, 5000));
    EXPECT_EQ(DS_DECODING, cState::GetInstance()->GetState());
    ParseFpControl("{\"CrcReset\": true}");
    // No state machine step lies between the command and this check, so the zero count has to be
    // published by the command itself.
    EXPECT_EQ("{\"Count\":0}", Texts("DolbyCrc").back());
    EXPECT_EQ(0, cMeta::GetInstance()->GetCrcCount());
}

TEST_F(ModuleTest, StreamTurningToPcmWaitsForFreshClocks) {
    BootToDecoding();
    SetDecoder("{\"boot_ms\": 50, \"stream\": \"pcm\"}");
    // The change of stream alone sends the manager back to waiting for clocks; no command is
    // given.
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_CLOCKS; }, 3000));
    // The earlier "True" does not count; a fresh one does.
    for (int I = 0; I < 20; ++I) cState::GetInstance()->Update();
    // Twenty more steps without a new "True" must not bring decoding back.
    EXPECT_NE(DS_DECODING, cState::GetInstance()->GetState());
    HandleDolbyCommand("DolbyClocksValid", "True");
    EXPECT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_DECODING; }, 3000));
}

TEST_F(ModuleTest, PulledSerialLineSendsTheModuleThroughRecovery) {
    BootToDecoding();
    SetDecoder("{\"boot_ms\": 50, \"line\": false}");
    // Three rounds without answers reset the module; the port cannot be reopened while the line is out.
    ASSERT_TRUE(StepUntil(
        [this] { return Texts("DolbyOutputValid").back() == "{\"DecoderState\":\"InError\"}"; }, 8000));
    SetDecoder("{\"boot_ms\": 50}");
    // Recovery ends in waiting for an enable, not in decoding, so both commands below are needed.
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_ENABLE; }, 8000));
    HandleDolbyCommand("DecoderEnabled", "True");
    HandleDolbyCommand("DolbyClocksValid", "True");
    EXPECT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_DECODING; }, 8000));
    EXPECT_EQ("{\"DecoderState\":\"Decoding\"}", Texts("DolbyOutputValid").back());
}

// Counts whole-text matches, unlike Contains, which is content with a part of a text.
size_t Count(const std::vector<std::string>& Texts, const std::string& Text) {
    size_t N = 0;
    for (const auto& T : Texts) N += T == Text ? 1 : 0;
    return N;
}

TEST_F(ModuleTest, ClockRequestsRepeatAndDisableHoldsTheModuleInReset) {
    // A disable while the module boots waits for the first set-up, then holds it in reset.
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_BOOT; }, 10000));
    HandleDolbyCommand("DecoderEnabled", "False");
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetSetUpDone(); }, 10000));
    // The set-up has run to its end and the disable is still pending; the single step that follows
    // acts on it.
    EXPECT_EQ(DS_REQUEST_CLOCKS, cState::GetInstance()->GetState());
    cState::GetInstance()->Update();
    EXPECT_EQ(DS_WAIT_FOR_ENABLE, cState::GetInstance()->GetState());
    for (int I = 0; I < 20; ++I) cState::GetInstance()->Update();
    EXPECT_EQ(DS_WAIT_FOR_ENABLE, cState::GetInstance()->GetState());
    // Parameter 0.0 is 2 after a set-up, as the boot test shows, so 0 means the module has lost
    // its set-up values.
    EXPECT_TRUE(ParametersBecome({{"0.0", 0}})) << "the module is held in reset";

    // Enabled again, with the hardware manager silent: "SendClocks" once a second.
    HandleDolbyCommand("DecoderEnabled", "True");
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_CLOCKS; }, 10000));
    size_t Before = Count(Texts("DolbyOutputValid"), "{\"DecoderState\":\"SendClocks\"}");
    // Two more requests than before prove the repetition; at one a second they fit well into the
    // five seconds.
    ASSERT_TRUE(StepUntil(
        [&] { return Count(Texts("DolbyOutputValid"), "{\"DecoderState\":\"SendClocks\"}") >= Before + 2; },
        5000));
    // No "DolbyClocksValid" was sent in this test, so the manager must still be waiting.
    EXPECT_EQ(DS_WAIT_FOR_CLOCKS, cState::GetInstance()->GetState());
}

TEST_F(ModuleTest, SequenceNumbersRunOnAndWrapAt256) {
    cProt* pProt = cProt::GetInstance();
    // Numbering starts at 0, so no exchange may have taken place before this line.
    EXPECT_EQ(0, pProt->GetNextSequence());
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_CLOCKS; }, 10000));
    // Each exchange is checked against its reply's sequence, so every one of them must match.
    unsigned Failed = 0;
    // 300 exchanges run past 255, so the wrap happens within the loop.
    for (int I = 0; I < 300; ++I) {
        uint32_t Value = 0;
        uint8_t Sent = pProt->GetNextSequence();
        Failed += pProt->GetParameterInt(2, 0, &Value) ? 1 : 0;
        EXPECT_EQ(Sent, pProt->GetLastCommandHeader().Sequence);
        // Sent + 1 is worked out as an int; the cast brings 256 back to 0, as the counter does
        // after 255.
        EXPECT_EQ(static_cast<uint8_t>(Sent + 1), pProt->GetNextSequence());
        EXPECT_EQ(0x1100u, Value);
    }
    EXPECT_EQ(0u, Failed);
}

TEST_F(ModuleTest, AParameterTheModuleDoesNotHaveFailsWithItsStatus) {
    cProt* pProt = cProt::GetInstance();
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_CLOCKS; }, 10000));
    // A value the module would not send, to show that a failed read leaves the variable untouched.
    uint32_t Value = 77;
    bool Failed = false;
    // The emulator answers this one, but with status 2 in the reply, so the failure comes from
    // reading the data header and not from a time-out.
    std::string Out = Captured([&] { Failed = pProt->GetParameterInt(99, 7, &Value); });
    EXPECT_TRUE(Failed);
    EXPECT_EQ(77u, Value);
    EXPECT_NE(
        std::string::npos,
        Out.find(
            "ParseDataHeader Status not 0, 02\nDOLBY_ERR : - Command Status error: - Parameter Not Found"))
        << Out;
}

TEST_F(ModuleTest, DolbyDigitalPlusShowsItsOwnValues) {
    SetDecoder(
        "{\"boot_ms\": 50, \"stream\": \"ddp\", \"acmod\": 7, \"dialnorm\": 24, \"data_rate_kbps\": 384,"
        " \"substream_makeup\": 2}");
    BootToDecoding();
    std::string Meta = Texts("DolbyMeta").back();
    // Values set above come back as texts: dialnorm 24 as "-24 dBFS" and substream make-up 2 as
    // "I0 I1". The programme id belongs to Dolby E and stays "Not Available".
    for (const char* pMember :
         {"\"Bitstream Format\":\"Dolby Digital Plus\"", "\"Coding Mode\":\"3/2 (L,C,R, Ls, Rs)\"",
          "\"Dialogue Level\":\"-24 dBFS\"", "\"Data Rate\":\"384 kbps\"", "\"Substream Makeup\":\"I0 I1\"",
          "\"Program Id\":\"Not Available\""})
        EXPECT_NE(std::string::npos, Meta.find(pMember)) << pMember << " in " << Meta;
    // The whole text is compared, so a member added, dropped or moved fails the test as well.
    EXPECT_EQ(
        "{\"DecoderState\":\"Decoding\",\"BitstreamType\":\"DPlus\",\"NumEPrograms\":0,"
        "\"AssocAudioPresent\":true}",
        Texts("DolbyDecodingStatus").back());
    EXPECT_TRUE(Contains(Texts("DolbyZoomCluster"), "\"5.1\""));
}

}  // namespace
