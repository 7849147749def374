/*
 * Unpacks the bit fields of a metadata subset into tokens. Parse checks the two header bytes and
 * hands the rest to the parser for the stream type. Dolby E and Dolby Digital share one program
 * record at different offsets, while Dolby Digital Plus has its own layout. No state is kept
 * between calls, and a field that is skipped leaves its token as it was, so the caller has to
 * clear the list first, as cMeta::FullUpdate does.
 */
#include "Msp.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "Tokens/TokenLists.h"

#define DOLBY_ERR "DOLBY_ERR : "

namespace {
// Bits Hi..Lo of a byte (bit 0 least significant).
uint32_t Bits(uint8_t Byte, unsigned Hi, unsigned Lo) { return (Byte >> Lo) & ((1u << (Hi - Lo + 1)) - 1u); }
}  // namespace

void cMsp::Parse(const uint8_t* pSubset, cTokenList* pList, int DesiredEProgramIndex) {
    UNIT_ASSERT(pSubset != nullptr);
    UNIT_ASSERT(pList != nullptr);
    uint8_t Type = pSubset[0];
    // A first byte of 0xFF or a non-zero second byte ends the work with the list untouched; the
    // caller gets no sign of it.
    if (Type == 0xFF || pSubset[1] != 0) return;
    // Offsets in the parsers count from here, so their P[0] is byte 2 of the subset.
    const uint8_t* pPayload = pSubset + 2;
    switch (Type) {
        case MST_DOLBY_E:
            ParseDolbyE(pPayload, pList, DesiredEProgramIndex);
            break;
        case MST_DOLBY_DIGITAL:
            ParseDolbyDigital(pPayload, pList);
            break;
        case MST_DOLBY_DIGITAL_PLUS:
            ParseDolbyDigitalPlus(pPayload, pList);
            break;
        case MST_PCM:
            std::printf(DOLBY_ERR "- pcm metadata packet.  Not handled by this code.\n");
            break;
        case MST_LOUDNESS:
            std::printf(DOLBY_ERR "Loudness analysis packet is not yet handled by this code.\n");
            break;
        default:
            std::printf(DOLBY_ERR "Unexpected metadata subset type: 0x%02x\n", Type);
            break;
    }
}

// Reads ten bytes from P, the size given by kProgramRecordSize; the caller must make sure they lie
// inside the buffer.
void cMsp::ParseProgramRecord(const uint8_t* P, cTokenList* pList, bool IsDolbyE) {
    // As an example, a first byte of 0x9A gives LFEON 1, BSMOD 1, CMIXLEV 2 and SURMIXLEV 2.
    pList->SetTokenValue(DTC_LFEON, Bits(P[0], 7, 7));
    pList->SetTokenValue(DTC_BSMOD, Bits(P[0], 6, 4));
    pList->SetTokenValue(DTC_CMIXLEV, Bits(P[0], 3, 2));
    pList->SetTokenValue(DTC_SURMIXLEV, Bits(P[0], 1, 0));
    pList->SetTokenValue(DTC_ACMOD, Bits(P[1], 7, 5));
    pList->SetTokenValue(DTC_DIALNORM, Bits(P[1], 4, 0));
    pList->SetTokenValue(DTC_ROOMTYP, Bits(P[2], 7, 6));
    pList->SetTokenValue(DTC_MIXLEVEL, Bits(P[2], 5, 1));
    pList->SetTokenValue(DTC_AUDPRODIE, Bits(P[2], 0, 0));
    pList->SetTokenValue(DTC_DSURMOD, Bits(P[3], 6, 5));
    bool Valid = false;
    // The record holds a code, not a rate. A code that does not convert leaves the token alone, so
    // after the clearing in FullUpdate it stays unavailable instead of showing a wrong rate.
    uint32_t Kbps = ConvertAc3DataRateToKbps(Bits(P[3], 4, 0), &Valid);
    if (Valid) pList->SetTokenValue(DTC_DATARATE, Kbps);
    pList->SetTokenValue(DTC_ADDBS1E, Bits(P[4], 7, 7));
    pList->SetTokenValue(DTC_LTRTSURMIXLEV, Bits(P[4], 5, 3));
    pList->SetTokenValue(DTC_LTRTCMIXLEV, Bits(P[4], 2, 0));
    pList->SetTokenValue(DTC_DMIXMOD, Bits(P[5], 7, 6));
    pList->SetTokenValue(DTC_LOROSURMIXLEV, Bits(P[5], 5, 3));
    pList->SetTokenValue(DTC_LOROCMIXLEV, Bits(P[5], 2, 0));
    pList->SetTokenValue(DTC_ADDBS2E, Bits(P[6], 7, 7));
    pList->SetTokenValue(DTC_DSUREXMOD, Bits(P[6], 6, 5));
    pList->SetTokenValue(DTC_ADCONVTYP, Bits(P[6], 2, 2));
    pList->SetTokenValue(DTC_DYNRNGE, Bits(P[6], 1, 1));
    pList->SetTokenValue(DTC_COMPRE, Bits(P[6], 0, 0));
    pList->SetTokenValue(DTC_ORIGBS, Bits(P[7], 6, 6));
    pList->SetTokenValue(DTC_COPYRIGHTB, Bits(P[7], 5, 5));
    // The low five bits of this byte are taken for Dolby E only; for Dolby Digital these tokens
    // are not set.
    if (IsDolbyE) {
        pList->SetTokenValue(DTC_HPFON, Bits(P[7], 4, 4));
        pList->SetTokenValue(DTC_BWLPFON, Bits(P[7], 3, 3));
        pList->SetTokenValue(DTC_LFELPFON, Bits(P[7], 2, 2));
        pList->SetTokenValue(DTC_SURATTON, Bits(P[7], 1, 1));
        pList->SetTokenValue(DTC_SUR90ON, Bits(P[7], 0, 0));
    }
    pList->SetTokenValue(DTC_COMPR1, P[8]);
    pList->SetTokenValue(DTC_DYNRNG1, P[9]);
}

void cMsp::ParseDolbyE(const uint8_t* P, cTokenList* pList, int DesiredEProgramIndex) {
    // The byte is shared: 0x83 means 8 programs and frame rate code 3.
    uint32_t NumPrograms = Bits(P[3], 7, 4);
    pList->SetTokenValue(DTC_PROG_CONFIG, Bits(P[2], 7, 2));
    pList->SetTokenValue(DTC_NUM_E_PROGRAMS, NumPrograms);
    pList->SetTokenValue(DTC_FRAME_RATE, Bits(P[3], 3, 0));
    uint32_t Program = 0;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. The limit of 7 is needed as well, because the 4-bit count can read up to 15 while there
    // are eight slots.
    if (DesiredEProgramIndex >= 0 && DesiredEProgramIndex <= 7 &&
        NumPrograms > static_cast<uint32_t>(DesiredEProgramIndex))
        Program = static_cast<uint32_t>(DesiredEProgramIndex);
    // Stores the index really used, which may be 0 instead of the wanted one. Program 3 is then
    // read from payload bytes 64 to 73, as 16 + 3 * 16 is 64.
    pList->SetTokenValue(DTC_EPROGRAM_INDEX, Program);
    // Eight slots of 16 bytes from byte 16 stay well inside the 512-byte subset.
    ParseProgramRecord(P + kDolbyESlotStart + Program * kDolbyESlotSize, pList, true);
}

void cMsp::ParseDolbyDigital(const uint8_t* P, cTokenList* pList) {
    pList->SetTokenValue(DTC_ERR_COUNT_D, P[0]);
    pList->SetTokenValue(DTC_SAMPLE_RATE1, Bits(P[1], 1, 0));
    // The record follows the error count and the sample rate byte.
    ParseProgramRecord(P + 2, pList, false);
}

void cMsp::ParseDolbyDigitalPlus(const uint8_t* P, cTokenList* pList) {
    // The high byte comes first and the number is stored without the code conversion of the
    // program record: 0x02 and 0x80 give 640.
    pList->SetTokenValue(DTC_DATARATE, static_cast<uint32_t>(P[2] << 8 | P[3]));
    pList->SetTokenValue(DTC_SAMPLE_RATE1, Bits(P[20], 7, 6));
    pList->SetTokenValue(DTC_SAMPLE_RATE2, Bits(P[20], 5, 4));
    pList->SetTokenValue(DTC_LFEON, Bits(P[20], 1, 1));
    pList->SetTokenValue(DTC_ACMOD, Bits(P[21], 7, 5));
    // Here the value sits in the top five bits, not the low five as in the program record: 0xD8
    // gives 27.
    pList->SetTokenValue(DTC_DIALNORM, Bits(P[22], 7, 3));
    pList->SetTokenValue(DTC_COMPRE, Bits(P[22], 0, 0));
    pList->SetTokenValue(DTC_COMPR1, P[23]);
    pList->SetTokenValue(DTC_DMIXMOD, Bits(P[26], 7, 6));
    pList->SetTokenValue(DTC_LTRTSURMIXLEV, Bits(P[26], 5, 3));
    pList->SetTokenValue(DTC_LTRTCMIXLEV, Bits(P[26], 2, 0));
    pList->SetTokenValue(DTC_LOROSURMIXLEV, Bits(P[27], 7, 5));
    pList->SetTokenValue(DTC_LOROCMIXLEV, Bits(P[27], 4, 2));
    pList->SetTokenValue(DTC_BSMOD, Bits(P[38], 6, 4));
    pList->SetTokenValue(DTC_ORIGBS, Bits(P[38], 3, 3));
    pList->SetTokenValue(DTC_COPYRIGHTB, Bits(P[38], 2, 2));
    pList->SetTokenValue(DTC_DSURMOD, Bits(P[38], 1, 0));
    pList->SetTokenValue(DTC_DSUREXMOD, Bits(P[39], 7, 6));
    pList->SetTokenValue(DTC_AUDPRODIE, Bits(P[39], 3, 3));
    pList->SetTokenValue(DTC_ROOMTYP, Bits(P[39], 2, 1));
    pList->SetTokenValue(DTC_ADCONVTYP, Bits(P[39], 0, 0));
    pList->SetTokenValue(DTC_MIXLEVEL, Bits(P[40], 5, 1));
    pList->SetTokenValue(DTC_DYNRNGE, Bits(P[40], 0, 0));
    pList->SetTokenValue(DTC_DYNRNG1, P[41]);
    // No payload bit is read for these two tokens; this layout sets them to 1 every time.
    pList->SetTokenValue(DTC_ADDBS1E, 1);
    pList->SetTokenValue(DTC_ADDBS2E, 1);
}
