/*
 * Turns the tokens of a decoded metadata list into short display texts. GetNewEmblemList builds
 * the set of emblems, and Recalculate then hands a token list to each of them, which either sets a
 * text or marks itself as having none. Numbers are read through cEmblem::Get and conditions
 * through Flag, AcmodIn and HasCentre, all of which fail on a missing or unavailable token. Simple
 * emblems pick a text from a constant table by the token's code, while others format into their
 * own buffer. An emblem carries no value over from an earlier list, and before the first
 * Recalculate it reads as not available.
 */
#include "EmblemList.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

#include "Tokens/TokenLists.h"

#define EMBLEM_ERR "EMBLEM_ERR : "

// Initialised from a literal, so it is set before any constructor copies it. GetValueString
// returns it whenever an emblem has no valid value.
const char* const kEmblemNotAvailable = "Not Available";

// Refuses string tokens as well as missing and unavailable ones. On failure *pValue is left
// untouched, so callers set it to 0 beforehand where they go on to use it.
bool cEmblem::Get(cTokenList* pList, uint8_t CommonIndex, uint32_t* pValue) {
    cToken* pToken = pList->GetTokenPtr(CommonIndex);
    if (pToken == nullptr || !pToken->GetAvailable() || pToken->GetType() == C1100_DT_STRING) return false;
    *pValue = pToken->GetValueInt();
    return true;
}

namespace {
const char* const kYesNo[] = {"No", "Yes"};
const char* const kEnabled[] = {"Disabled", "Enabled"};
// The position in each of these tables is the token's code, so entries must not be reordered or
// removed from the middle.
const char* const kProfiles[] = {"None",           "Film Standard", "Film Light",
                                 "Music Standard", "Music Light",   "Speech"};
// Indexed by the eight extended mix level codes, 0 to 7. cCsMixBase checks the range itself
// because it reads this table directly and not through SetFromTable.
const char* const kMixLevels[] = {"+3.0 dB", "+1.5 dB", " 0.0 dB", "-1.5 dB",
                                  "-3.0 dB", "-4.5 dB", "-6.0 dB", "Mute"};

// Takes the length from the array's type. A plain pointer does not compile here, so a count cannot
// silently come out wrong.
template <size_t N>
constexpr uint32_t CountOf(const char* const (&)[N]) {
    return N;
}

// True only when the token is available and equal to Want. An unavailable token matches neither 0
// nor 1, so testing for 0 is not the opposite of testing for 1.
bool Flag(cTokenList* pList, uint8_t Index, uint32_t Want) {
    cToken* pToken = pList->GetTokenPtr(Index);
    return pToken != nullptr && pToken->GetAvailable() && pToken->GetValueInt() == Want;
}

// Both bounds are included. Without an available coding mode the answer is false, which hides the
// emblems that depend on it.
bool AcmodIn(cTokenList* pList, uint32_t Lo, uint32_t Hi) {
    cToken* pToken = pList->GetTokenPtr(DTC_ACMOD);
    if (pToken == nullptr || !pToken->GetAvailable()) return false;
    uint32_t A = pToken->GetValueInt();
    return A >= Lo && A <= Hi;
}

// Codes 3, 5 and 7 are the modes with a centre beside left and right, as kCodingModes shows. Code
// 1 is centre alone and is not counted, since there is nothing to mix it into.
bool HasCentre(cTokenList* pList) {
    cToken* pToken = pList->GetTokenPtr(DTC_ACMOD);
    if (pToken == nullptr || !pToken->GetAvailable()) return false;
    uint32_t A = pToken->GetValueInt();
    return A == 3 || A == 5 || A == 7;
}

// A value picked from a table by one token, optionally only under a condition.
class cTableEmblem : public cEmblem {
public:
    // A plain function pointer, so a condition can be any free function on the token list. A null
    // pointer means the value is shown without a condition.
    typedef bool (*tCondition)(cTokenList*);
    cTableEmblem(const char* pDescr, uint8_t InitIndex, const char* const* pInitTexts, uint32_t InitCount,
                 tCondition InitCondition = nullptr)
        : cEmblem(pDescr),
          TokenIndex(InitIndex),
          pTexts(pInitTexts),
          Count(InitCount),
          Condition(InitCondition) {}
    void CalculateValue(cTokenList* pList) override {
        uint32_t Code = 0;
        // The condition is tested first, so a token that carries a number is still hidden when the
        // number has no meaning in the current mode. A code beyond the table also ends in no
        // value.
        if ((Condition != nullptr && !Condition(pList)) || !Get(pList, TokenIndex, &Code))
            SetNoValue();
        else
            SetFromTable(Code, pTexts, Count);
    }

private:
    uint8_t TokenIndex;
    const char* const* pTexts;
    // Must not exceed the length of pTexts, because it is the only limit on the index.
    uint32_t Count;
    tCondition Condition;
};

class cBitstreamFormat : public cEmblem {
public:
    cBitstreamFormat() : cEmblem("Bitstream Format") {}
    void CalculateValue(cTokenList* pList) override {
        static const char* const kDepths[] = {"16-bit Dolby E", "20-bit Dolby E", "24-bit Dolby E"};
        uint32_t Type = 0;
        // Cleared first, so each early return and each unknown code below leaves the emblem
        // without a value instead of with the previous one. The other calculations that return
        // early do the same.
        SetNoValue();
        if (!Get(pList, DTC_AUDIO_TYPE, &Type)) return;
        switch (Type) {
            case 0:
                SetValue("PCM");
                break;
            case 1: {
                uint32_t Depth = 0;
                // Only this type needs a second token. Type 1 with depth 1 gives "20-bit Dolby E",
                // and without a usable depth no value is shown.
                if (!Get(pList, DTC_BIT_DEPTH, &Depth)) return;
                if (Depth > 2) {
                    std::printf(EMBLEM_ERR "Unrecognized bit depth: %d\n", static_cast<int>(Depth));
                    return;
                }
                SetValue(kDepths[Depth]);
                break;
            }
            case 2:
                SetValue("Dolby D");
                break;
            case 3:
                SetValue("Reserved");
                break;
            case 4:
                SetValue("Dolby Digital Plus");
                break;
            case 5:
                // The text is the same as for a missing value, but here it is set as a valid one,
                // so GetValueValid returns true.
                SetValue(kEmblemNotAvailable);
                break;
            default:
                std::printf(EMBLEM_ERR "Unrecognized AES Data type: %d\n", static_cast<int>(Type));
                break;
        }
    }
};

class cProgramConfig : public cEmblem {
public:
    cProgramConfig() : cEmblem("Program Config.") {}
    void CalculateValue(cTokenList* pList) override {
        // Ordered by configuration code, 24 entries from 0 to 23. Code 11, for example, is "5.1"
        // and code 22 is "7.1 Surround".
        static const char* const kConfigs[] = {
            "5.1 + 2", "5.1 + 2x1", "4 + 4",     "4 + 2x2",   "4 + 2 + 2x1",  "4 + 4x1",
            "4x2",     "3x2 + 2x1", "2x2 + 4x1", "2 + 6x1",   "8x1",          "5.1",
            "4 + 2",   "4 + 2x1",   "3x2",       "2x2 + 2x1", "2 + 4x1",      "6x1",
            "4",       "2 + 2",     "2 + 2x1",   "4x1",       "7.1 Surround", "7.1 Screen"};
        uint32_t Config = 0;
        SetNoValue();
        if (!Get(pList, DTC_PROG_CONFIG, &Config)) return;
        if (Config >= CountOf(kConfigs)) {
            std::printf(EMBLEM_ERR "E Program Config has invalid value: %d\n", static_cast<int>(Config));
            return;
        }
        SetValue(kConfigs[Config]);
    }
};

class cProgramId : public cEmblem {
public:
    cProgramId() : cEmblem("Program Id") {}
    void CalculateValue(cTokenList* pList) override {
        uint32_t Index = 0;
        SetNoValue();
        // The token counts programs from 0 and the display from 1, so the accepted indexes 0 to 7
        // are shown as "1" to "8".
        if (!Get(pList, DTC_EPROGRAM_INDEX, &Index) || Index > 7) return;
        std::snprintf(Text, sizeof(Text), "%u", Index + 1);
        // The value pointer now refers to this object's own buffer. A copied emblem would point
        // into the original, and the text changes with the next calculation.
        SetValue(Text);
    }
};

class cProgramName : public cEmblem {
public:
    cProgramName() : cEmblem("Program Description") {}
    void CalculateValue(cTokenList* pList) override {
        SetNoValue();
        cToken* pToken = pList->GetTokenPtr(DTC_DESCTEXT);
        // Get cannot be used here because it refuses string tokens, so the same checks are made by
        // hand with the type test reversed.
        if (pToken == nullptr || !pToken->GetAvailable() || pToken->GetType() != C1100_DT_STRING) return;
        // At most 32 characters are taken, which fits the 40 byte buffer with its terminator. The
        // copy keeps the text independent of the token, whose string may change later.
        std::snprintf(Text, sizeof(Text), "%.32s", pToken->GetValueString());
        SetValue(Text);
    }
};

class cBitstreamMode : public cEmblem {
public:
    cBitstreamMode() : cEmblem("Bitstream Mode") {}
    void CalculateValue(cTokenList* pList) override {
        static const char* const kModes[] = {"Complete Main",    "Music and Effects", "Visually Impaired",
                                             "Hearing Impaired", "Dialogue",          "Commentary",
                                             "Emergency"};
        uint32_t Mode = 0;
        SetNoValue();
        if (!Get(pList, DTC_BSMOD, &Mode)) return;
        if (Mode < 7) {
            // Codes 0 to 6 have one meaning each. Codes 7 to 10 depend on the coding mode as well.
            SetValue(kModes[Mode]);
        } else if (Mode <= 10) {
            uint32_t Acmod = 0;
            // Coding mode 0 gives "Reserved" and mode 1 "Voice Over". Any other mode, and also an
            // unavailable one, gives "Karaoke", which is why HasAcmod is tested and not just the
            // preset 0.
            bool HasAcmod = Get(pList, DTC_ACMOD, &Acmod);
            SetValue(HasAcmod && Acmod == 0 ? "Reserved"
                                            : (HasAcmod && Acmod == 1 ? "Voice Over" : "Karaoke"));
        } else {
            std::printf(EMBLEM_ERR "Unrecognized Bitstream Format: %d\n", static_cast<int>(Mode));
        }
    }
};

class cDialnorm : public cEmblem {
public:
    cDialnorm() : cEmblem("Dialogue Level") {}
    void CalculateValue(cTokenList* pList) override {
        uint32_t Level = 0;
        SetNoValue();
        if (!Get(pList, DTC_DIALNORM, &Level)) return;
        // The token holds the level without its sign, so 27 is shown as "-27 dBFS". Numbers
        // outside 1 to 31 still give a valid value, the text "Reserved".
        if (Level == 0 || Level > 31) {
            SetValue("Reserved");
            return;
        }
        std::snprintf(Text, sizeof(Text), "-%d dBFS", static_cast<int>(Level));
        SetValue(Text);
    }
};

class cDataRate : public cEmblem {
public:
    cDataRate() : cEmblem("Data Rate") {}
    void CalculateValue(cTokenList* pList) override {
        uint32_t Rate = 0;
        SetNoValue();
        // Larger numbers are treated as no value, which also keeps the cast to int below in range.
        if (!Get(pList, DTC_DATARATE, &Rate) || Rate >= 65536) return;
        std::snprintf(Text, sizeof(Text), "%d kbps", static_cast<int>(Rate));
        SetValue(Text);
    }
};

class cSampleRate : public cEmblem {
public:
    cSampleRate() : cEmblem("DD Sample Rate") {}
    void CalculateValue(cTokenList* pList) override {
        static const char* const kRates1[] = {"48 kHz", "44.1 kHz", "32 kHz"};
        static const char* const kRates2[] = {" 24 kHz", "22.05 kHz", "16 kHz", "Reserved"};
        uint32_t Rate1 = 0;
        uint32_t Rate2 = 0;
        SetNoValue();
        if (!Get(pList, DTC_SAMPLE_RATE1, &Rate1)) return;
        // Code 3 in the first token is an escape to the second one, which selects from the lower
        // rates. Codes 3 and 1 together give "22.05 kHz", and a first code above 3 gives no value.
        if (Rate1 < 3)
            SetValue(kRates1[Rate1]);
        else if (Rate1 == 3 && Get(pList, DTC_SAMPLE_RATE2, &Rate2))
            SetFromTable(Rate2, kRates2, CountOf(kRates2));
    }
};

class cMixLevel : public cEmblem {
public:
    cMixLevel() : cEmblem("Mixing Level") {}
    void CalculateValue(cTokenList* pList) override {
        uint32_t Level = 0;
        SetNoValue();
        // The level only counts when the production information flag is set. Codes 0 to 31 stand
        // for 80 to 111, so 25 is shown as "105 dBSPL".
        if (!Flag(pList, DTC_AUDPRODIE, 1) || !Get(pList, DTC_MIXLEVEL, &Level) || Level > 31) return;
        std::snprintf(Text, sizeof(Text), "%d dBSPL", static_cast<int>(Level + 80));
        SetValue(Text);
    }
};

class cCompressionProfile : public cEmblem {
public:
    cCompressionProfile(const char* pDescr, uint8_t InitSwitch, uint8_t InitProfile)
        : cEmblem(pDescr), SwitchIndex(InitSwitch), ProfileIndex(InitProfile) {}
    void CalculateValue(cTokenList* pList) override {
        uint32_t Profile = 0;
        // The profile is shown when the switch token is available and 0. A switch of 1 hides it,
        // and so does a missing switch, because Flag is false in both cases.
        if (!Flag(pList, SwitchIndex, 0) || !Get(pList, ProfileIndex, &Profile))
            SetNoValue();
        else
            SetFromTable(Profile, kProfiles, CountOf(kProfiles));
    }

private:
    uint8_t SwitchIndex;
    uint8_t ProfileIndex;
};

// Centre and surround downmix levels.
class cCsMixBase : public cEmblem {
public:
    // One class serves three emblems, which differ in their pair of tokens, in whether the first
    // extension must be present and in how the codes are numbered.
    cCsMixBase(const char* pDescr, uint8_t InitCentre, uint8_t InitSurround, bool InitNeedsExt1,
               bool InitStandard)
        : cEmblem(pDescr),
          CentreIndex(InitCentre),
          SurroundIndex(InitSurround),
          NeedsExt1(InitNeedsExt1),
          Standard(InitStandard) {}
    void CalculateValue(cTokenList* pList) override {
        SetNoValue();
        if (NeedsExt1 && !Flag(pList, DTC_ADDBS1E, 1)) return;
        uint32_t Centre = 0;
        uint32_t Surround = 0;
        // A side counts when its code is available and below 8 and the coding mode has such a
        // channel: 3, 5 or 7 for the centre, 4 to 7 for the surround. A failed read leaves the
        // preset 0.
        bool CentreCounts = Get(pList, CentreIndex, &Centre) && Centre < 8 && HasCentre(pList);
        bool SurroundCounts = Get(pList, SurroundIndex, &Surround) && Surround < 8 && AcmodIn(pList, 4, 7);
        if (!CentreCounts && !SurroundCounts) return;
        // Standard codes are numbered differently and are converted to positions in kMixLevels.
        // The results index that table without a further check, so both conversions must return
        // numbers below 8 for codes below 8.
        if (Standard) {
            Centre = ConvertStandardCenterToExtd(Centre);
            Surround = ConvertStandardSurroundToExtd(Surround);
        }
        // A side that does not count is replaced by the fallback text and its number is not looked
        // up. In mode 3 with extended centre code 4 the text is "-3.0 dB / Not Available".
        std::snprintf(Text, sizeof(Text), "%s / %s", CentreCounts ? kMixLevels[Centre] : kEmblemNotAvailable,
                      SurroundCounts ? kMixLevels[Surround] : kEmblemNotAvailable);
        SetValue(Text);
    }

private:
    uint8_t CentreIndex;
    uint8_t SurroundIndex;
    // When set, the emblem has no value unless DTC_ADDBS1E is 1, whatever the level tokens hold.
    bool NeedsExt1;
    bool Standard;
};

// These functions have the signature of tCondition and are passed to cTableEmblem to decide
// whether a value applies.
bool Ext1(cTokenList* pList) { return Flag(pList, DTC_ADDBS1E, 1); }
bool Ext2(cTokenList* pList) { return Flag(pList, DTC_ADDBS2E, 1); }
bool Production(cTokenList* pList) { return Flag(pList, DTC_AUDPRODIE, 1); }
// The range from 2 to 2 selects plain two-channel stereo alone.
bool Stereo(cTokenList* pList) { return AcmodIn(pList, 2, 2); }
// Codes 3 to 7 have more than two channels or a surround, so a preferred stereo downmix means
// something for them. Mono, dual mono and stereo are left out.
bool Ext1Downmixable(cTokenList* pList) { return Ext1(pList) && AcmodIn(pList, 3, 7); }

// Eight entries for codes 0 to 7. The limits used in HasCentre, AcmodIn and the conditions above
// refer to these positions.
const char* const kCodingModes[] = {
    "1+1 (Dual Mono)", "1/0 (C)",          "2/0 (L, R)",         "3/0 (L, C, R)",
    "2/1 (L, R, S)",   "3/1 (L, C, R, S)", "2/2 (L, R, Ls, Rs)", "3/2 (L,C,R, Ls, Rs)"};
const char* const kFrameRates[] = {"Not Ind.",  "23.98 fps", "24.00 fps",
                                   "25.00 fps", "29.97 fps", "30.00 fps"};
const char* const kOnOff[] = {"Off", "On"};
const char* const kSurroundModes[] = {"Not Indicated", "Not Srnd Encoded", "Encoded for Srnd", "Reserved"};
const char* const kSurroundExModes[] = {"Not Indicated", "Not EX Encoded", "Surround EX Encoded",
                                        "Pro Logic IIz"};
const char* const kDownmixModes[] = {"Not Indicated", "Lt/Rt Preferred", "Lo/Ro Preferred", "Reserved"};
const char* const kAdcTypes[] = {"Standard", "HDCD"};
const char* const kRoomTypes[] = {"Not Indicated", "Large w/ X Curve", "Small w/o X Curve", "Reserved"};
const char* const kEmbedMethods[] = {"A", "B"};
const char* const kSubstreams[] = {"I0", "I0 D0", "I0 I1", "I0 D0 I1", "I0 I0"};
}  // namespace

// The list owns its emblems, so pointers obtained from Find are no longer usable once it is gone.
cEmblemList::~cEmblemList() {
    for (auto& Entry : Emblems) delete Entry.second;
}

// Takes ownership in every case. When the Id is already present the first emblem stays and the new
// one is deleted at once, so the caller must not use the pointer after the call.
void cEmblemList::Insert(EmblemIds_e Id, cEmblem* pEmblem) {
    if (!Emblems.emplace(Id, pEmblem).second) delete pEmblem;
}

// The emblems can be calculated in any order because each reads the token list and not another
// emblem. The list must not be null, and its pointer is also remembered in pLastList.
void cEmblemList::Recalculate(cTokenList* pList) {
    UNIT_ASSERT(pList != nullptr);
    pLastList = pList;
    for (auto& Entry : Emblems) Entry.second->CalculateValue(pList);
}

// Returns nullptr for an Id that was never inserted. The emblem stays owned by the list and must
// not be deleted by the caller.
const cEmblem* cEmblemList::Find(EmblemIds_e Id) const {
    auto It = Emblems.find(Id);
    return It == Emblems.end() ? nullptr : It->second;
}

// The caller receives ownership of the new list and has to delete it. An emblem's Id is tied to
// its tokens only here, so a new emblem needs an entry in this function to be shown.
cEmblemList* GetNewEmblemList() {
    auto* pList = new cEmblemList();
    pList->Insert(EI_BITSTREAM_FORMAT, new cBitstreamFormat());
    pList->Insert(EI_PROGRAM_CONFIG, new cProgramConfig());
    pList->Insert(EI_PROGRAM_ID, new cProgramId());
    pList->Insert(EI_PROGRAM_NAME, new cProgramName());
    pList->Insert(EI_CODING_MODE,
                  new cTableEmblem("Coding Mode", DTC_ACMOD, kCodingModes, CountOf(kCodingModes)));
    pList->Insert(EI_BITSTREAM_MODE, new cBitstreamMode());
    pList->Insert(EI_DIALNORM, new cDialnorm());
    pList->Insert(EI_FRAME_RATE,
                  new cTableEmblem("Frame Rate", DTC_FRAME_RATE, kFrameRates, CountOf(kFrameRates)));
    pList->Insert(EI_DATA_RATE, new cDataRate());
    pList->Insert(EI_SAMPLE_RATE, new cSampleRate());
    pList->Insert(EI_LFE, new cTableEmblem("LFE Channel", DTC_LFEON, kOnOff, CountOf(kOnOff)));
    // Limited to stereo: with coding mode 7 this emblem has no value even when its token is
    // available.
    pList->Insert(EI_SURROUND_MODE, new cTableEmblem("Surround Mode", DTC_DSURMOD, kSurroundModes,
                                                     CountOf(kSurroundModes), Stereo));
    pList->Insert(EI_SURROUND_EX_MODE, new cTableEmblem("Surround Ex Mode", DTC_DSUREXMOD, kSurroundExModes,
                                                        CountOf(kSurroundExModes), Ext2));
    // The literal count must equal the length of the table passed with it. Here and in the similar
    // entries below it is the number of texts in a two-entry table.
    pList->Insert(EI_SURROUND_PHASE_SHIFT, new cTableEmblem("Srnd Phase Shift", DTC_SUR90ON, kEnabled, 2));
    pList->Insert(EI_SURROUND_ATTENUATION,
                  new cTableEmblem("Surround 3dB Atten.", DTC_SURATTON, kEnabled, 2));
    pList->Insert(EI_PREFERRED_DOWNMIX, new cTableEmblem("Stereo Downmix", DTC_DMIXMOD, kDownmixModes,
                                                         CountOf(kDownmixModes), Ext1Downmixable));
    // The basic pair needs no extension and uses the standard numbering. The next two pairs are
    // the reverse: they require the extension, and their codes are already extended ones that
    // index the table directly.
    pList->Insert(EI_CS_MIX_LEVEL,
                  new cCsMixBase("Cntr/Srnd Dnmx Lev", DTC_CMIXLEV, DTC_SURMIXLEV, false, true));
    pList->Insert(EI_CS_MIX_LEVEL_LTRT,
                  new cCsMixBase("LtRt C/S Dnmix Lev", DTC_LTRTCMIXLEV, DTC_LTRTSURMIXLEV, true, false));
    pList->Insert(EI_CS_MIX_LEVEL_LORO,
                  new cCsMixBase("LoRo C/S Dnmix Lev", DTC_LOROCMIXLEV, DTC_LOROSURMIXLEV, true, false));
    // The first token is the switch that must be 0 and the second the profile. Both are plain
    // uint8_t arguments, so the compiler would not notice if they were swapped.
    pList->Insert(EI_COMPRESSION_RF, new cCompressionProfile("RF Comp. Profile", DTC_COMPRE, DTC_COMPR1));
    pList->Insert(EI_COMPRESSION_LINE,
                  new cCompressionProfile("Line Comp. Profile", DTC_DYNRNGE, DTC_DYNRNG1));
    pList->Insert(EI_DC_FILTER, new cTableEmblem("DC Filter", DTC_HPFON, kEnabled, 2));
    pList->Insert(EI_LOWPASS_MAIN, new cTableEmblem("Main Lowpass Filter", DTC_BWLPFON, kEnabled, 2));
    pList->Insert(EI_FILTER_LFE, new cTableEmblem("LFE Lowpass Filter", DTC_LFELPFON, kEnabled, 2));
    pList->Insert(EI_COPYRIGHT, new cTableEmblem("Copyright Protected", DTC_COPYRIGHTB, kYesNo, 2));
    pList->Insert(EI_BITSTREAM, new cTableEmblem("Original Bitstream", DTC_ORIGBS, kYesNo, 2));
    pList->Insert(EI_ADC_TYPE, new cTableEmblem("A/D Converter Type", DTC_ADCONVTYP, kAdcTypes, 2, Ext2));
    pList->Insert(EI_MIX_LEVEL, new cMixLevel());
    // Depends on the same production flag as cMixLevel, so the room type and the mixing level are
    // both hidden when it is not set.
    pList->Insert(EI_ROOM_TYPE, new cTableEmblem("Room Type", DTC_ROOMTYP, kRoomTypes, 4, Production));
    pList->Insert(EI_EMBEDDING_METHOD,
                  new cTableEmblem("Embed Method", DTC_2020_EMBED_METHOD, kEmbedMethods, 2));
    pList->Insert(EI_SUBSTREAM_MAKEUP, new cTableEmblem("Substream Makeup", DTC_SUBSTREAM_MAKEUP, kSubstreams,
                                                        CountOf(kSubstreams)));
    return pList;
}
