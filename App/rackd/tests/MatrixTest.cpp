// Input matrix transitions and the output router, as the FPGA receives them.
#include <cerrno>

#include "FpgaAoip.h"
#include "FpgaMadi.h"
#include "FpgaMatrix.h"
#include "FpgaOutMix.h"
#include "RackdTestSupport.h"

namespace rackdtest {
namespace {

// Sets routes in the input matrix and the output router, writes them out and compares the tables
// kept in memory with what the simulated FPGA received. A mixer index takes its input in two
// stages: row 0 of the matrix picks a bank, and that bank's row picks the column. MADI and AoIP go
// a step further, with the source channel held in the channel selects of their own classes. Set
// reports whether anything changed, while Write returns true on failure, so the two results read
// in opposite senses.
struct Route {
    SysInputTypes_e Type;
    uint8_t Channel;
};

// A move from one route to another on a single mixer index, with the rows that must differ
// afterwards. A new route has to release the bank it left, which ClearedRow checks; it is -1 when
// the bank stays the same.
struct TransitionCase {
    const char* Name;
    Route From;
    Route To;
    bool Changed;
    uint8_t MasterMux;  // row 0 of the mixer index afterwards
    int NewRow;         // bank row that must hold ExpectedColumn, -1 none
    uint8_t ExpectedColumn;
    int ClearedRow;  // bank row that must be back to 15, -1 none
};

class MatrixTransition : public BoardFixture, public ::testing::WithParamInterface<TransitionCase> {};

// The first Set only prepares the old route, so its result is not checked; the second one's result
// is the change under test.
TEST_P(MatrixTransition, SetsTheRowsAndReportsTheChange) {
    const TransitionCase& C = GetParam();
    constexpr uint8_t d = 5;
    cFpgaMatrix* pMatrix = cFpgaMatrix::GetInstance();
    pMatrix->Init();
    pMatrix->Set(d, C.From.Type, C.From.Channel);
    EXPECT_EQ(C.Changed, pMatrix->Set(d, C.To.Type, C.To.Channel));
    EXPECT_EQ(C.MasterMux, pMatrix->Matrix[FBS_MASTER_MUX][d]);
    if (C.NewRow >= 0) {
        EXPECT_EQ(C.ExpectedColumn, pMatrix->Matrix[C.NewRow][d]);
    }
    if (C.ClearedRow >= 0) {
        EXPECT_EQ(MATRIX_NO_INPUT, pMatrix->Matrix[C.ClearedRow][d]);
    }
    // Other mixer indexes are untouched.
    EXPECT_EQ(MATRIX_NO_INPUT, pMatrix->Matrix[FBS_MASTER_MUX][d + 1]);
    // The MADI bank stays an identity map, also when a route leaves or enters MADI, because the
    // channel is chosen in the MADI channel selects.
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++) EXPECT_EQ(i, pMatrix->Matrix[FBS_MADI][i]);

    // What the FPGA holds after the write is the table.
    ASSERT_FALSE(pMatrix->Write());
    // Compares all banks, so a column written to the wrong bank shows up even where the route
    // itself looks right.
    for (int Bank = 0; Bank < FBS_NUM_BANKS; Bank++)
        for (int Col = 0; Col < NUM_MIXER_CHANNELS; Col++)
            ASSERT_EQ(pMatrix->Matrix[Bank][Col], Fpga()->BankColumn(Bank, Col))
                << "bank " << Bank << " col " << Col;

    SysInputTypes_e Type;
    uint8_t Channel;
    pMatrix->GetInputTypeAndChannel(d, &Type, &Channel);
    EXPECT_EQ(C.To.Type, Type);
}

// In the first row, mixer index 5 moves to AES channel 3: row 0 gets 5, the AES row gets 3 and the
// SDI A row returns to 15. For AoIP and MADI the expected column is 5, the mixer index itself, not
// the channel 9 or 2.
INSTANTIATE_TEST_SUITE_P(
    Matrix, MatrixTransition,
    ::testing::Values(
        TransitionCase{"SdiAToAes", {SIT_SDI_A, 7}, {SIT_AES, 3}, true, 5, FBS_AES, 3, FBS_SDI_A},
        TransitionCase{"SameDirectRoute", {SIT_AES, 3}, {SIT_AES, 3}, false, 5, FBS_AES, 3, -1},
        TransitionCase{"OtherChannelSameBank", {SIT_AES, 3}, {SIT_AES, 4}, true, 5, FBS_AES, 4, -1},
        TransitionCase{"AnalogToMute", {SIT_ANALOG, 1}, {SIT_MUTE, 0}, true, 15, -1, 0, FBS_ANALOG},
        TransitionCase{"MuteAgain", {SIT_MUTE, 0}, {SIT_MUTE, 0}, false, 15, -1, 0, -1},
        TransitionCase{"DolbyToAoip", {SIT_DOLBY, 2}, {SIT_AOIP, 9}, true, 3, FBS_AOIP, 5, FBS_DOLBY},
        TransitionCase{"AoipToMadi", {SIT_AOIP, 9}, {SIT_MADI, 2}, true, 0, FBS_MADI, 5, FBS_AOIP},
        TransitionCase{"SdiBToSdiA", {SIT_SDI_B, 0}, {SIT_SDI_A, 12}, true, 1, FBS_SDI_A, 12, FBS_SDI_B}),
    [](const ::testing::TestParamInfo<TransitionCase>& Info) { return std::string(Info.param.Name); });

using Matrix = BoardFixture;

size_t CountOf(const std::string& Text, const std::string& What) {
    size_t Count = 0;
    for (size_t At = Text.find(What); At != std::string::npos; At = Text.find(What, At + 1)) Count++;
    return Count;
}

// A false result here means that the type was refused, and the earlier AES route must survive in
// both stages. Row 0 holds the bank number less one, since row 0 is itself the first bank.
TEST_F(Matrix, UnknownInputTypeChangesNothing) {
    cFpgaMatrix* pMatrix = cFpgaMatrix::GetInstance();
    pMatrix->Init();
    pMatrix->Set(2, SIT_AES, 1);
    EXPECT_FALSE(pMatrix->Set(2, SIT_UNKNOWN, 4));
    EXPECT_FALSE(pMatrix->Set(2, SIT_NUM_TYPES, 4));
    EXPECT_EQ(FBS_AES - 1, pMatrix->Matrix[FBS_MASTER_MUX][2]);
    EXPECT_EQ(1, pMatrix->Matrix[FBS_AES][2]);
}

TEST_F(Matrix, MadiAndAoipChannelsGoToTheirChannelSelects) {
    cFpgaMatrix* pMatrix = cFpgaMatrix::GetInstance();
    pMatrix->Init();
    EXPECT_TRUE(pMatrix->Set(4, SIT_MADI, 20));
    // Same bank, other channel: only the MADI select changes, and that counts.
    EXPECT_TRUE(pMatrix->Set(4, SIT_MADI, 33));
    EXPECT_FALSE(pMatrix->Set(4, SIT_MADI, 33));
    EXPECT_EQ(0, pMatrix->Matrix[FBS_MASTER_MUX][4]);
    EXPECT_EQ(4, pMatrix->Matrix[FBS_MADI][4]);
    // The MADI select holds the channel as given, 33, whereas the AoIP select below holds it plus
    // one: channel 6 is stored as 7.
    EXPECT_EQ(33, cFpgaMadi::GetInstance()->ChannelSelects[4]);
    EXPECT_TRUE(pMatrix->Set(4, SIT_AOIP, 6));
    EXPECT_FALSE(pMatrix->Set(4, SIT_AOIP, 6));
    EXPECT_EQ(7, cFpgaAoip::GetInstance()->ChannelSelects[4]);
    EXPECT_TRUE(pMatrix->Set(4, SIT_AOIP, 8));
    EXPECT_EQ(4, pMatrix->Matrix[FBS_AOIP][4]);
}

// A single message shows that Write gave up at the first failure instead of trying the remaining
// banks. The table keeps the new route although the FPGA does not have it, so the two differ until
// a later write succeeds.
TEST_F(Matrix, FailedBankWriteStopsAtThatBank) {
    cFpgaMatrix* pMatrix = cFpgaMatrix::GetInstance();
    pMatrix->Init();
    pMatrix->Set(0, SIT_ANALOG, 1);
    // The FPGA does not answer: the write stops at the first bank.
    Sim::Board::Instance().FailNextTransfers("/dev/spidev2.0", -1, 1000, EIO);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(pMatrix->Write());
    EXPECT_EQ(1u, CountOf(::testing::internal::GetCapturedStdout(), "Problem writing route matrix."));
    // The board is a shared instance, so a fault left armed would also fail the transfers of later
    // tests.
    Sim::Board::Instance().ClearFaults();
    EXPECT_NE(pMatrix->Matrix[FBS_ANALOG][0], Fpga()->BankColumn(FBS_ANALOG, 0));
}

// Channel n occupies bits 2n and 2n+1. Left on channel 0 gives 2, right on channel 7 gives 1 << 14
// = 0x4000, and both on channel 15 gives 3 << 30 = 0xC0000000, together 0xC0004002. Sixteen
// channels fill the 32-bit word, so channel 16 is refused.
TEST_F(Matrix, OutputRouterPacksTwoBitsPerChannel) {
    cFpgaOutMix* pOut = cFpgaOutMix::GetInstance();
    pOut->Init();
    EXPECT_TRUE(pOut->Set(0, OPA_LEFT));
    EXPECT_TRUE(pOut->Set(15, OPA_BOTH));
    EXPECT_TRUE(pOut->Set(7, OPA_RIGHT));
    EXPECT_FALSE(pOut->Set(7, OPA_RIGHT));
    EXPECT_FALSE(pOut->Set(16, OPA_BOTH));
    ASSERT_FALSE(pOut->Write());
    EXPECT_EQ(0xC0004002u, Fpga()->OutputRouter());
    EXPECT_EQ(pOut->OutputMixer, Fpga()->OutputRouter());
}

}  // namespace
}  // namespace rackdtest
