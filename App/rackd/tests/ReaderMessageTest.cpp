// The 100 ms readers send their selects and reads as one message each; the
// FPGA must see exactly the cycles, bytes and order of one transfer per cycle.

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "Contracts/FpgaRegs.h"
#include "FpgaCore.h"
#include "FpgaLoudness.h"
#include "FpgaMeters.h"
#include "FpgaPhase.h"
#include "MeterStates.h"
#include "RackdTestSupport.h"
#include "UnitState.h"

namespace rackdtest {
namespace {

// One piece of a chip-select cycle, with the bytes that went out and the bytes that came back.
// Equality covers both directions, so two runs match only if the simulated FPGA also gave the same
// answers.
struct Segment {
    std::vector<uint8_t> Tx;
    std::vector<uint8_t> Rx;
    bool operator==(const Segment& O) const { return Tx == O.Tx && Rx == O.Rx; }
};
using Cycle = std::vector<Segment>;

// GoogleTest finds this by argument lookup when a comparison fails. The casts to int make the
// bytes print as numbers instead of characters.
void PrintTo(const Segment& S, std::ostream* pOut) {
    *pOut << "tx";
    for (uint8_t b : S.Tx) *pOut << ' ' << int(b);
    *pOut << " rx";
    for (uint8_t b : S.Rx) *pOut << ' ' << int(b);
}

// The FPGA's chip-select cycles while Work runs, as the journal shows them.
std::vector<Cycle> CyclesOf(const std::function<void()>& Work) {
    Sim::Journal& J = Sim::Board::Instance().GetJournal();
    // Drops whatever the journal held, so a caller that still needs earlier entries must read them
    // first.
    J.Clear();
    Work();
    std::vector<Cycle> Out;
    uint32_t Last = 0;
    for (const Sim::JournalEntry& E : J.For("/dev/spidev2.0")) {
        if (E.Kind != Sim::XferKind::SpiSegment) continue;
        // Segments with the same transfer number share a cycle: numbers 7, 7, 8 give a cycle of
        // two segments and one of a single segment. The empty check covers a first transfer whose
        // number equals the initial 0.
        if (Out.empty() || E.Transfer != Last) Out.emplace_back();
        Last = E.Transfer;
        Out.back().push_back(Segment{E.Tx, E.Rx});
    }
    return Out;
}

// One transfer per cycle, as the readers sent them before: a select write,
// then each read from its map.
struct EntryReads {
    uint8_t SelectMap;
    std::vector<std::pair<uint8_t, uint8_t>> Reads;  // map, bytes
};
// Produces the reference run that the batched messages are compared with. A failed ASSERT leaves
// only this function, so the caller's loop goes on while the test is already marked as failed.
void OneByOne(const EntryReads& R, uint8_t Position) {
    cFpgaCore* pCore = cFpgaCore::GetInstance();
    RwRegister_s Select = {R.SelectMap, Position, 0xFF};
    ASSERT_FALSE(pCore->WriteReg(&Select));
    for (const auto& Read : R.Reads) {
        // Room for 32 bytes per read, which the counts passed in must not exceed; the largest here
        // is 8.
        uint8_t Bytes[32] = {};
        ASSERT_FALSE(pCore->ReadRegs(Read.first, Bytes, Read.second, FPGA_READ_FLAG));
    }
}

class ReaderMessages : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The ASSERT returns from the lambda only, so the status and the ticks below still run
        // after a failed start-up.
        Captured([&] { ASSERT_FALSE(InitDevices()); });
        SetUnitStatus(SS_OK);
        Tick(20);
    }
    void TearDown() override {
        // The reader singletons would otherwise carry their pointers and counters into the next
        // test. They go while the simulated board is still up.
        cFpgaLoudness::DeleteInstance();
        cFpgaMeters::DeleteInstance();
        cFpgaPhase::DeleteInstance();
        cMeterStates::DeleteInstance();
        BoardFixture::TearDown();
    }
};

TEST_F(ReaderMessages, MetersSendSixteenSelectsAndReadsAsSeparateCycles) {
    cFpgaMeters* pMeters = cFpgaMeters::GetInstance();
    const std::vector<Cycle> Batched = CyclesOf([&] { ASSERT_FALSE(pMeters->GetRawData()); });
    const std::vector<Cycle> Single = CyclesOf([&] {
        for (uint8_t i = 0; i < 16; i++) OneByOne({FpgaRegs::MeterSelect, {{FpgaRegs::MeterData, 4}}}, i);
    });
    // 16 meters with a select and a read each make 32 cycles.
    ASSERT_EQ(32u, Batched.size());
    // Selects sit at even places and their reads right behind: meter 5 has cycles 10 and 11.
    for (uint8_t i = 0; i < 16; i++) {
        const Cycle& Select = Batched[2 * i];
        const Cycle& Read = Batched[2 * i + 1];
        ASSERT_EQ(1u, Select.size());
        EXPECT_EQ((std::vector<uint8_t>{FpgaRegs::MeterSelect, i}), Select[0].Tx);
        // A read is one cycle of two segments: the map byte with the read flag, then four zero
        // bytes sent while the data comes in.
        ASSERT_EQ(2u, Read.size());
        EXPECT_EQ(std::vector<uint8_t>{FpgaRegs::MeterData | FpgaRegs::ReadFlag}, Read[0].Tx);
        EXPECT_EQ(std::vector<uint8_t>(4, 0), Read[1].Tx);
    }
    // Received bytes count too, which works because no tick runs between the two recordings.
    EXPECT_EQ(Single, Batched);
}

TEST_F(ReaderMessages, PhaseBlockSendsItsTwentyFourEntriesAsSeparateCycles) {
    cFpgaPhase* pPhase = cFpgaPhase::GetInstance();
    pPhase->Reset();
    Tick(10);
    const std::vector<Cycle> Batched = CyclesOf([&] { ASSERT_FALSE(pPhase->UpdatePhaseData()); });
    // Two pointer reads, then select and read of each entry of the block.
    ASSERT_EQ(2u + 2 * 24, Batched.size());
    ASSERT_EQ(1u, Batched[2].size());
    // The first two cycles are pointer reads, so cycle 2 is the first select, and its second byte
    // is the entry position.
    const uint8_t Start = Batched[2][0].Tx.at(1);
    // Blocks begin at multiples of 24, such as 0, 24 or 48.
    EXPECT_EQ(0, Start % 24);
    const std::vector<Cycle> Single = CyclesOf([&] {
        for (uint8_t e = 0; e < 24; e++)
            OneByOne({FpgaRegs::PhaseSelect, {{FpgaRegs::PhaseData, 4}}}, static_cast<uint8_t>(Start + e));
    });
    // The pointer reads are left out, as the reference run sends selects and reads only.
    EXPECT_EQ(Single, std::vector<Cycle>(Batched.begin() + 2, Batched.end()));
}

TEST_F(ReaderMessages, LoudnessBlockSendsSelectSumAndPeakOfEachMeterAsSeparateCycles) {
    cFpgaLoudness* pLoudness = cFpgaLoudness::GetInstance();
    pLoudness->ResetReadPointer();
    Tick(10);
    bool Failed = false;
    // Without a pending block there would be no data due for the read below.
    ASSERT_GE(pLoudness->PendingBlocks(&Failed), 1u);
    // Copied before the read, so that the reference run starts at the same address even if the
    // read moves it on.
    const uint8_t Start = pLoudness->mbRdAddrNext;
    const std::vector<Cycle> Batched = CyclesOf([&] { ASSERT_FALSE(pLoudness->ReadLoudnessAndPeakData()); });
    const std::vector<Cycle> Single = CyclesOf([&] {
        for (uint8_t i = 0; i < 16; i++)
            OneByOne({FpgaRegs::LoudnessSelect, {{FpgaRegs::LoudnessSum, 8}, {FpgaRegs::LoudnessPeak, 2}}},
                     static_cast<uint8_t>(Start + i));
    });
    // Select, sum and peak for each of 16 meters: 3 * 16 = 48.
    ASSERT_EQ(48u, Batched.size());
    EXPECT_EQ(Single, Batched);
}

TEST_F(ReaderMessages, FailedCycleEndsTheMessageAndTheTickGivesNoReadings) {
    cFpgaMeters* pMeters = cFpgaMeters::GetInstance();
    std::vector<Cycle> Cycles;
    const std::string Out = Captured([&] {
        Sim::Board::Instance().FailNextTransfers("/dev/spidev2.0", -1, 1, EIO);
        Cycles = CyclesOf([&] { EXPECT_TRUE(pMeters->GetRawData()); });
        // The injected error is used up by the first call, so the next one succeeds without any
        // reset.
        EXPECT_FALSE(pMeters->GetRawData());
    });
    // As a kernel driver does: the message stops at the failed cycle.
    EXPECT_EQ(1u, Cycles.size());
    EXPECT_NE(std::string::npos, Out.find("FAILED")) << Out;

    cFpgaLoudness* pLoudness = cFpgaLoudness::GetInstance();
    // With a full mask and weights of 1.0, the zeros expected below cannot come from channels left
    // out of the sum.
    pLoudness->mlMetersInProgram = 0xFFFF;
    for (double& W : pLoudness->mChannelWeight) W = 1.0;
    const uint64_t Errors = pLoudness->mllErrCount;
    Captured([&] {
        Sim::Board::Instance().FailNextTransfers("/dev/spidev2.0", -1, 1, EIO);
        EXPECT_TRUE(pLoudness->ReadLoudnessAndPeakData());
    });
    // The whole failed message counts as a single error, and neither the loudness sample nor the
    // peak takes a value from it.
    EXPECT_EQ(Errors + 1, pLoudness->mllErrCount);
    EXPECT_EQ(0u, pLoudness->mllDspLoudSample);
    EXPECT_EQ(0u, pLoudness->mhTruePeak);
}

}  // namespace
}  // namespace rackdtest
