// Unpacking of the module's metadata subset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DecoderdTestSupport.h"
#include "Msp.h"

namespace {

// Each test builds a raw metadata subset byte by byte, runs cMsp().Parse on it into a fresh common
// list and reads the tokens back. Byte 0 selects the layout, and the last argument of Parse is the
// desired programme index, which the Dolby E test varies. Value returns 0xDEAD for an unavailable
// token, so a field that was skipped can be told from one parsed as 0. Record fills the ten-byte
// programme record that the Dolby Digital and Dolby E tests share at different offsets.
uint32_t Value(cTokenList* pList, uint8_t Index) {
    bool Available = false;
    uint32_t V = pList->GetTokenValueInt(COMMON_GROUP_ID, Index, &Available);
    return Available ? V : 0xDEAD;
}

// A programme record with every field set to a value of its own.
void Record(uint8_t* R, uint8_t Dialnorm) {
    R[0] = 0x80 | 5 << 4 | 2 << 2 | 1;  // lfe, bsmod 5, cmix 2, surmix 1
    // The top three bits come back as DTC_ACMOD 7. Dialnorm has the low five bits and must stay
    // below 32, or it would spill into them: 27 gives 224 + 27 = 251.
    R[1] = static_cast<uint8_t>(7 << 5 | Dialnorm);
    R[2] = 2 << 6 | 20 << 1 | 1;  // room 2, mix level 20, production info
    R[3] = 2 << 5 | 15;           // dsurmod 2, rate code 15 (448)
    R[4] = 0x80 | 6 << 3 | 5;
    R[5] = 1 << 6 | 3 << 3 | 2;
    R[6] = 0x80 | 3 << 5 | 4 | 2;  // addbs2e, dsurex 3, adconv, dynrnge
    R[7] = 0x40 | 0x10 | 0x02;     // origbs, hpf, suratton
    // Expected back as DTC_COMPR1 even though DTC_COMPRE reads 0, so the value is passed on
    // whatever its flag says.
    R[8] = 3;
    R[9] = 4;
}

TEST(Msp, DolbyDigitalRecordFieldByField) {
    // Byte 1 stays 0 here; with 1 in it a Dolby Digital subset leaves the list untouched, as the
    // last test checks.
    uint8_t Subset[kMetadataSubsetSize] = {0};
    Subset[0] = MST_DOLBY_DIGITAL;
    Subset[2] = 9;  // errors
    Subset[3] = 1;  // 44.1 kHz
    Record(Subset + 4, 27);
    auto List = NewCommonList();
    cMsp().Parse(Subset, List.get(), 0);
    const std::pair<uint8_t, uint32_t> Expected[] = {
        {DTC_ERR_COUNT_D, 9}, {DTC_SAMPLE_RATE1, 1},  {DTC_LFEON, 1},         {DTC_BSMOD, 5},
        {DTC_CMIXLEV, 2},     {DTC_SURMIXLEV, 1},     {DTC_ACMOD, 7},         {DTC_DIALNORM, 27},
        {DTC_ROOMTYP, 2},     {DTC_MIXLEVEL, 20},     {DTC_AUDPRODIE, 1},     {DTC_DSURMOD, 2},
        {DTC_DATARATE, 448},  {DTC_ADDBS1E, 1},       {DTC_LTRTSURMIXLEV, 6}, {DTC_LTRTCMIXLEV, 5},
        {DTC_DMIXMOD, 1},     {DTC_LOROSURMIXLEV, 3}, {DTC_LOROCMIXLEV, 2},   {DTC_ADDBS2E, 1},
        {DTC_DSUREXMOD, 3},   {DTC_ADCONVTYP, 1},     {DTC_DYNRNGE, 1},       {DTC_COMPRE, 0},
        {DTC_ORIGBS, 1},      {DTC_COPYRIGHTB, 0},    {DTC_COMPR1, 3},        {DTC_DYNRNG1, 4},
    };
    for (const auto& E : Expected) EXPECT_EQ(E.second, Value(List.get(), E.first)) << int(E.first);
    // The filter bits belong to Dolby E only.
    EXPECT_EQ(0xDEADu, Value(List.get(), DTC_HPFON));
}

TEST(Msp, DolbyEParsesTheDesiredProgrammeWhenTheStreamHasIt) {
    uint8_t Subset[kMetadataSubsetSize] = {0};
    Subset[0] = MST_DOLBY_E;
    Subset[2 + 2] = 3 << 2;      // configuration 3
    Subset[2 + 3] = 2 << 4 | 3;  // 2 programmes, 25 fps
    // All eight slots are filled though only two programmes are announced, so reading index 3 by
    // mistake would show as dialnorm 13 instead of 10. Slot 7 starts at 2 + 16 + 112 = 130.
    for (unsigned P = 0; P < 8; ++P) Record(Subset + 2 + 16 + P * 16, static_cast<uint8_t>(10 + P));
    // Desired index, then the index parsed. With 2 programmes, 0 and 1 are taken as asked, while 3
    // and 7 fall back to 0.
    const std::pair<int, uint32_t> Cases[] = {{0, 0}, {1, 1}, {3, 0}, {7, 0}};
    for (const auto& C : Cases) {
        auto List = NewCommonList();
        cMsp().Parse(Subset, List.get(), C.first);
        EXPECT_EQ(C.second, Value(List.get(), DTC_EPROGRAM_INDEX)) << C.first;
        EXPECT_EQ(10 + C.second, Value(List.get(), DTC_DIALNORM)) << C.first;
        EXPECT_EQ(3u, Value(List.get(), DTC_PROG_CONFIG));
        EXPECT_EQ(2u, Value(List.get(), DTC_NUM_E_PROGRAMS));
        EXPECT_EQ(3u, Value(List.get(), DTC_FRAME_RATE));
        EXPECT_EQ(1u, Value(List.get(), DTC_HPFON));
        EXPECT_EQ(1u, Value(List.get(), DTC_SURATTON));
    }
}

TEST(Msp, DolbyDigitalPlusLayout) {
    uint8_t Subset[kMetadataSubsetSize] = {0};
    Subset[0] = MST_DOLBY_DIGITAL_PLUS;
    uint8_t* P = Subset + 2;
    // The rate is a big-endian number in kbps, not a code as in the record above: 0x0180 is 384.
    P[2] = 0x01;
    P[3] = 0x80;  // 384 kbps
    P[20] = 3 << 6 | 2 << 4 | 2;
    P[21] = 6 << 5;
    // Dialnorm sits in the upper five bits here, unlike in Record, with the DTC_COMPRE flag in bit
    // 0.
    P[22] = 24 << 3 | 1;
    P[23] = 2;
    P[38] = 3 << 4 | 8 | 2;
    P[40] = 17 << 1;
    P[41] = 5;
    auto List = NewCommonList();
    cMsp().Parse(Subset, List.get(), 0);
    const std::pair<uint8_t, uint32_t> Expected[] = {
        {DTC_DATARATE, 384}, {DTC_SAMPLE_RATE1, 3}, {DTC_SAMPLE_RATE2, 2}, {DTC_LFEON, 1},
        {DTC_ACMOD, 6},      {DTC_DIALNORM, 24},    {DTC_COMPRE, 1},       {DTC_COMPR1, 2},
        {DTC_BSMOD, 3},      {DTC_ORIGBS, 1},       {DTC_DSURMOD, 2},      {DTC_MIXLEVEL, 17},
        {DTC_DYNRNGE, 0},    {DTC_DYNRNG1, 5},      {DTC_ADDBS1E, 1},      {DTC_ADDBS2E, 1},
    };
    for (const auto& E : Expected) EXPECT_EQ(E.second, Value(List.get(), E.first)) << int(E.first);
}

TEST(Msp, OtherSubsetsLeaveTheListAlone) {
    const std::pair<std::pair<uint8_t, uint8_t>, const char*> Cases[] = {
        {{MST_PCM, 0}, "- pcm metadata packet.  Not handled by this code."},
        {{MST_LOUDNESS, 0}, "Loudness analysis packet is not yet handled by this code."},
        {{9, 0}, "Unexpected metadata subset type: 0x09"},
        {{MST_DOLBY_DIGITAL, 1}, ""},
        {{0xFF, 0}, ""},
    };
    for (const auto& C : Cases) {
        uint8_t Subset[kMetadataSubsetSize];
        // A non-zero fill makes a wrongly parsed field change the list. The two header bytes must
        // be set after it, or they would be overwritten.
        std::memset(Subset, 0x55, sizeof(Subset));
        Subset[0] = C.first.first;
        Subset[1] = C.first.second;
        auto List = NewCommonList();
        auto Before = NewCommonList();
        std::string Out = Captured([&] { cMsp().Parse(Subset, List.get(), 0); });
        EXPECT_TRUE(*List == *Before) << C.second;
        // An empty text means that the subset must be skipped without any output, not that the
        // output goes unchecked.
        if (C.second[0] != '\0')
            EXPECT_NE(std::string::npos, Out.find(C.second));
        else
            EXPECT_EQ("", Out);
    }
}

}  // namespace
