// What the decoder manager publishes: the Dolby E layouts with their downmix
// meters, and the metadata held back while the module is not decoding.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "DecoderdTestSupport.h"

namespace {

// Meters 9 and 10 of the layout last built, and its cluster names.
std::pair<std::string, std::string> DownmixMeters(std::string* pNames = nullptr) {
    json_t* pRoot = json_loads(GetClusterText().c_str(), 0, nullptr);
    json_t* pSpeakers = json_object_get(pRoot, "Speaker");
    std::pair<std::string, std::string> Meters(json_string_value(json_array_get(pSpeakers, 8)) ?: "",
                                               json_string_value(json_array_get(pSpeakers, 9)) ?: "");
    if (pNames != nullptr) {
        pNames->clear();
        json_t* pCluster = nullptr;
        size_t I = 0;
        json_array_foreach(json_object_get(pRoot, "Clusters"), I, pCluster) {
            *pNames += json_string_value(json_object_get(pCluster, "Name")) ?: "?";
            *pNames += ";";
        }
    }
    json_decref(pRoot);
    return Meters;
}

TEST(PublishTest, DolbyEDownmixMetersFollowTheDecodedProgramme) {
    const struct {
        uint32_t Config;
        uint32_t Program;
        const char* pNinth;
        const char* pTenth;
    } Cases[] = {
        {1, 1, "Center", "None"},   // "P2 Mono"
        {1, 0, "Left", "Right"},    // "P1 5.1": the same row again, back to a pair
        {10, 7, "Center", "None"},  // "P8 Mono" of 8x1, whose ninth meter is the downmix alone
        {3, 2, "Left", "Right"},    // "P3 Stereo"
        {9, 6, "Center", "None"},   // "P7 Mono"
        {11, 3, "Left", "Right"},   // 5.1 alone: no cluster of programme 4
        {17, 5, "Center", "None"},  // "P6 Mono"
        {5, 4, "Center", "None"},   // "P5 Mono"
        {5, 0, "Left", "Right"},    // "P1 Quad"
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "config " << C.Config << " programme index " << C.Program);
        Captured([&] { SetClusterE(C.Config, C.Program); });
        EXPECT_EQ(std::make_pair(std::string(C.pNinth), std::string(C.pTenth)), DownmixMeters());
    }
}

TEST(PublishTest, DolbyEConfigurationsAbove23AreReportedAndGetTheFirstLayout) {
    std::string Expected;
    Captured([] { SetClusterE(0, 0); });
    DownmixMeters(&Expected);
    EXPECT_EQ("P1 5.1;P2 Stereo;Downmix;", Expected);
    std::string Last;
    std::string Out = Captured([] { SetClusterE(23, 0); });
    DownmixMeters(&Last);
    EXPECT_EQ("P1 7.1 Scrn;Downmix;", Last);
    EXPECT_EQ(std::string::npos, Out.find("out of range"));
    for (uint32_t Config : {24u, 30u, 63u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(Config);
        Out = Captured([&] { SetClusterE(Config, 1); });
        EXPECT_NE(std::string::npos, Out.find("DOLBY_ERR : Program config out of range: " +
                                              std::to_string(static_cast<int>(Config))))
            << Out;
        std::string Names;
        EXPECT_EQ(std::make_pair(std::string("Left"), std::string("Right")), DownmixMeters(&Names));
        EXPECT_EQ(Expected, Names);
    }
}

TEST_F(ModuleTest, DolbyMetaIsHeldBackOutsideDecodingAlsoOnRequest) {
    // Before decoding: a request re-sends the status but no metadata.
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_CLOCKS; }, 10000));
    HandleDolbyCommand("DolbyCommand", "");
    EXPECT_FALSE(Texts("DolbyDecodingStatus").empty());
    EXPECT_TRUE(Texts("DolbyMeta").empty());

    HandleDolbyCommand("DolbyClocksValid", "True");
    ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_DECODING; }, 5000));
    ASSERT_TRUE(StepUntil([this] { return !Texts("DolbyMeta").empty(); }, 3000));
    Messages.clear();
    HandleDolbyCommand("DolbyCommand", "");
    EXPECT_EQ(1u, Texts("DolbyMeta").size());

    // Clocks lost, then the module disabled and held in reset: held back again, the text kept.
    const struct {
        const char* pName;
        const char* pTopic;
        DolbyState_e State;
    } Leaving[] = {{"input lost", "DolbyClocksValid", DS_INPUT_LOST},
                   {"disabled", "DecoderEnabled", DS_WAIT_FOR_ENABLE}};
    for (const auto& L : Leaving) {
        SCOPED_TRACE(L.pName);
        HandleDolbyCommand(L.pTopic, "False");
        ASSERT_TRUE(StepUntil([&] { return cState::GetInstance()->GetState() == L.State; }, 3000));
        Messages.clear();
        HandleDolbyCommand("DolbyCommand", "");
        EXPECT_EQ(1u, Texts("DolbyDecodingStatus").size());
        EXPECT_TRUE(Texts("DolbyMeta").empty());
        EXPECT_FALSE(GetMetadataText().empty());
    }
}

}  // namespace
