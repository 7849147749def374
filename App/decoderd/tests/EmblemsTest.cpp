// Display values of the decoded metadata.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DecoderdTestSupport.h"
#include "Emblems/EmblemList.h"

namespace {

// Checks the display texts of the metadata emblems against token codes set by hand. Each row of
// codes goes into a fresh copy of the common token list, a new emblem list recalculates itself
// from that copy, and one emblem's text is compared. As both lists are made anew for each row, no
// codes carry over from one row to the next. Two smaller tests look at the diagnostic for an
// invalid code and at the order and starting texts of the emblem list.
typedef std::vector<std::pair<uint8_t, uint32_t>> Codes;

// A row names just the tokens it cares about; the others keep what a fresh copy of the common list
// holds.
struct Case {
    const char* pName;
    Codes Tokens;
    EmblemIds_e Id;
    const char* pValue;
};

// The text is copied into the returned string before both lists are destroyed, so the caller never
// holds a pointer into a dead emblem.
std::string ValueOf(const Codes& Tokens, EmblemIds_e Id) {
    auto List = NewCommonList();
    for (const auto& T : Tokens) List->SetTokenValue(T.first, T.second);
    std::unique_ptr<cEmblemList> Emblems(GetNewEmblemList());
    // Recalculation comes after the last token, because a text can hang on several codes: centre
    // code 1 and surround code 2 read "-4.5 dB / Mute" with coding mode 7, but "Not Available"
    // with coding mode 2.
    Emblems->Recalculate(List.get());
    return Emblems->Find(Id)->GetValueString();
}

TEST(Emblems, ValuesFollowTheirCodesAndConditions) {
    // Several codes are not shown as they stand: mix level 25 reads 105 dBSPL (80 is added) and
    // programme index 7 reads "8". The two compression flags work upside down: 0 shows the profile
    // and 1 hides it.
    const Case Cases[] = {
        {"3/2 mix levels",
         {{DTC_ACMOD, 7}, {DTC_CMIXLEV, 1}, {DTC_SURMIXLEV, 2}},
         EI_CS_MIX_LEVEL,
         "-4.5 dB / Mute"},
        {"2/0 has no centre or surround",
         {{DTC_ACMOD, 2}, {DTC_CMIXLEV, 1}, {DTC_SURMIXLEV, 2}},
         EI_CS_MIX_LEVEL,
         "Not Available"},
        {"3/0 centre only",
         {{DTC_ACMOD, 3}, {DTC_CMIXLEV, 0}, {DTC_SURMIXLEV, 0}},
         EI_CS_MIX_LEVEL,
         "-3.0 dB / Not Available"},
        {"2/0 surround mode", {{DTC_ACMOD, 2}, {DTC_DSURMOD, 2}}, EI_SURROUND_MODE, "Encoded for Srnd"},
        {"surround mode needs stereo", {{DTC_ACMOD, 7}, {DTC_DSURMOD, 2}}, EI_SURROUND_MODE, "Not Available"},
        {"voice over", {{DTC_BSMOD, 7}, {DTC_ACMOD, 1}}, EI_BITSTREAM_MODE, "Voice Over"},
        {"karaoke", {{DTC_BSMOD, 7}, {DTC_ACMOD, 2}}, EI_BITSTREAM_MODE, "Karaoke"},
        {"reserved mode", {{DTC_BSMOD, 7}, {DTC_ACMOD, 0}}, EI_BITSTREAM_MODE, "Reserved"},
        {"dialogue", {{DTC_BSMOD, 4}}, EI_BITSTREAM_MODE, "Dialogue"},
        {"dialnorm 0", {{DTC_DIALNORM, 0}}, EI_DIALNORM, "Reserved"},
        {"dialnorm 31", {{DTC_DIALNORM, 31}}, EI_DIALNORM, "-31 dBFS"},
        {"mix level with production info",
         {{DTC_MIXLEVEL, 25}, {DTC_AUDPRODIE, 1}},
         EI_MIX_LEVEL,
         "105 dBSPL"},
        {"mix level without", {{DTC_MIXLEVEL, 25}, {DTC_AUDPRODIE, 0}}, EI_MIX_LEVEL, "Not Available"},
        {"config 30", {{DTC_PROG_CONFIG, 30}}, EI_PROGRAM_CONFIG, "Not Available"},
        {"config 10", {{DTC_PROG_CONFIG, 10}}, EI_PROGRAM_CONFIG, "8x1"},
        {"embed method never filled", {{DTC_ACMOD, 7}}, EI_EMBEDDING_METHOD, "Not Available"},
        {"24-bit Dolby E", {{DTC_AUDIO_TYPE, 1}, {DTC_BIT_DEPTH, 2}}, EI_BITSTREAM_FORMAT, "24-bit Dolby E"},
        {"unknown bit depth",
         {{DTC_AUDIO_TYPE, 1}, {DTC_BIT_DEPTH, 3}},
         EI_BITSTREAM_FORMAT,
         "Not Available"},
        {"DD+", {{DTC_AUDIO_TYPE, 4}}, EI_BITSTREAM_FORMAT, "Dolby Digital Plus"},
        {"programme 8", {{DTC_EPROGRAM_INDEX, 7}}, EI_PROGRAM_ID, "8"},
        {"data rate", {{DTC_DATARATE, 448}}, EI_DATA_RATE, "448 kbps"},
        {"half rate", {{DTC_SAMPLE_RATE1, 3}, {DTC_SAMPLE_RATE2, 1}}, EI_SAMPLE_RATE, "22.05 kHz"},
        {"RF profile when on", {{DTC_COMPRE, 0}, {DTC_COMPR1, 5}}, EI_COMPRESSION_RF, "Speech"},
        {"RF profile off", {{DTC_COMPRE, 1}, {DTC_COMPR1, 5}}, EI_COMPRESSION_RF, "Not Available"},
        {"profile above 5", {{DTC_DYNRNGE, 0}, {DTC_DYNRNG1, 6}}, EI_COMPRESSION_LINE, "Not Available"},
        {"LtRt needs ext 1",
         {{DTC_ACMOD, 7}, {DTC_LTRTCMIXLEV, 3}, {DTC_LTRTSURMIXLEV, 4}},
         EI_CS_MIX_LEVEL_LTRT,
         "Not Available"},
        {"LtRt with ext 1",
         {{DTC_ACMOD, 7}, {DTC_ADDBS1E, 1}, {DTC_LTRTCMIXLEV, 3}, {DTC_LTRTSURMIXLEV, 4}},
         EI_CS_MIX_LEVEL_LTRT,
         "-1.5 dB / -3.0 dB"},
        {"copyright 2", {{DTC_COPYRIGHTB, 2}}, EI_COPYRIGHT, "Not Available"},
        {"substream", {{DTC_SUBSTREAM_MAKEUP, 3}}, EI_SUBSTREAM_MAKEUP, "I0 D0 I1"},
        {"downmix preference",
         {{DTC_ACMOD, 7}, {DTC_ADDBS1E, 1}, {DTC_DMIXMOD, 2}},
         EI_PREFERRED_DOWNMIX,
         "Lo/Ro Preferred"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.pName);
        std::string Value;
        // The recalculation may print diagnostics, so it runs captured; the value comes out
        // through the reference, since Captured returns the printed text.
        Captured([&] { Value = ValueOf(C.Tokens, C.Id); });
        EXPECT_EQ(C.pValue, Value);
    }
}

TEST(Emblems, InvalidConfigurationIsReported) {
    // The returned text is dropped here, as the table above already covers it for code 30; this
    // test is about the printed line.
    std::string Out = Captured([] { ValueOf({{DTC_PROG_CONFIG, 30}}, EI_PROGRAM_CONFIG); });
    EXPECT_NE(std::string::npos, Out.find("EMBLEM_ERR : E Program Config has invalid value: 30"));
}

TEST(Emblems, ListHas31InIdOrderWithTheirDescriptions) {
    std::unique_ptr<cEmblemList> Emblems(GetNewEmblemList());
    EXPECT_EQ(31u, Emblems->Size());
    std::vector<std::string> Descriptions;
    // Starting below zero lets an id of 0 pass, and the strict comparison also rules out duplicate
    // ids.
    int LastId = -1;
    for (auto It = Emblems->GetBegin(); It != Emblems->GetEnd(); ++It) {
        EXPECT_GT(static_cast<int>(It->first), LastId);
        LastId = It->first;
        Descriptions.push_back(It->second->GetDescrString());
        // Nothing has been recalculated yet, so this is the text an emblem starts with.
        EXPECT_STREQ("Not Available", It->second->GetValueString());
    }
    EXPECT_EQ("Bitstream Format", Descriptions.front());
    EXPECT_EQ("Program Config.", Descriptions[1]);
    EXPECT_EQ("Substream Makeup", Descriptions.back());
}

}  // namespace
