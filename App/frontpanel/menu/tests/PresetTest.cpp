// The available presets: validation of each announced preset and the tree
// handed to the preset page.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PresetCollection.h"

namespace {
using Presets = std::vector<std::pair<std::string, int64_t>>;

// The presets under the only group and programme, both of which must be "Test".
Presets Listed(const cPresetCollection& C) {
    const NamedList_t& Root = C.Tree();
    EXPECT_STREQ("Root", Root.Name);
    EXPECT_EQ(1u, Root.Children.size());
    // gtest's ASSERT macros cannot be used in a function that returns a value. The EXPECT above
    // records the failure, and this return keeps the index below within range.
    if (Root.Children.size() != 1) return {};
    EXPECT_EQ(1u, Root.Children[0].Children.size());
    if (Root.Children[0].Children.size() != 1) return {};
    EXPECT_STREQ("Test", Root.Children[0].Name);
    EXPECT_STREQ("Test", Root.Children[0].Children[0].Name);
    Presets Out;
    // The order of the tree is kept, so comparing with a list also checks the sorting.
    for (const NamedList_t& P : Root.Children[0].Children[0].Children) Out.emplace_back(P.Name, P.Id);
    return Out;
}

bool IsPlaceholder(const cPresetCollection& C) {
    const NamedList_t& Root = C.Tree();
    // Each size is tested before the element is used, and && stops at the first mismatch. Id 0
    // cannot belong to a real preset, because the parser refuses it.
    return Root.Children.size() == 1 && std::string(Root.Children[0].Name) == "<empty>" &&
           Root.Children[0].Children.size() == 1 && Root.Children[0].Children[0].Children.size() == 1 &&
           std::string(Root.Children[0].Children[0].Children[0].Name) == "<empty>" &&
           Root.Children[0].Children[0].Children[0].Id == 0;
}

std::string Parse(cPresetCollection* pC, const std::string& Text) {
    ::testing::internal::CaptureStdout();
    pC->ParseNew(Text.c_str());
    return ::testing::internal::GetCapturedStdout();
}
}  // namespace

TEST(Presets, StartWithThePlaceholder) {
    cPresetCollection C;
    EXPECT_TRUE(IsPlaceholder(C));
}

TEST(Presets, NamesAreTrimmedAndCut) {
    cPresetCollection C;
    const std::string Out = Parse(&C, R"({"Presets": [{"Name": "  News  ", "Id": 7},
        {"Name": "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "Id": 8}]})");
    // The 30 letters are cut to 21, A to U. The list is sorted by name, so the second preset of
    // the message comes first.
    EXPECT_EQ((Presets{{"ABCDEFGHIJKLMNOPQRSTU", 8}, {"News", 7}}), Listed(C));
    EXPECT_NE(std::string::npos, Out.find("Name needed to be trimmed:   News  "));
}

TEST(Presets, IdsKeepTheirWholeValue) {
    cPresetCollection C;
    const std::string Out = Parse(&C, R"({"Presets": [{"Name": "A", "Id": 65536}, {"Name": "B", "Id": 131072},
        {"Name": "C", "Id": 65537}, {"Name": "D", "Id": -5}, {"Name": "E", "Id": 0}, {"Name": "F"},
        {"Name": "G", "Id": 9000000000}]})");
    // 65536 and 131072 have a low 16-bit half of zero, and 65537 has 1, so ids cut to 16 bits
    // would be lost or changed. The last one needs more than 32 bits. D, E and F are dropped for a
    // negative, a zero and a missing id.
    EXPECT_EQ((Presets{{"A", 65536}, {"B", 131072}, {"C", 65537}, {"G", 9000000000}}), Listed(C));
    EXPECT_NE(std::string::npos, Out.find("Invalid ID received: -5"));
    EXPECT_NE(std::string::npos, Out.find("Invalid ID received: 0"));
}

TEST(Presets, LaterIdOfTheSameNameWinsAndNamesSortByCode) {
    cPresetCollection C;
    Parse(&C, R"({"Presets": [{"Name": "b", "Id": 3}, {"Name": "A", "Id": 4}, {"Name": "a", "Id": 5},
        {"Name": "b", "Id": 9}]})");
    // "b" appears once, with 9 in place of 3. Upper case sorts before lower case by character
    // code, so "A" comes before "a".
    EXPECT_EQ((Presets{{"A", 4}, {"a", 5}, {"b", 9}}), Listed(C));
}

TEST(Presets, EmptyOrBlankNamesAreSkipped) {
    cPresetCollection C;
    const std::string Out =
        Parse(&C, R"({"Presets": [{"Name": "   ", "Id": 1}, {"Id": 2}, {"Name": 5, "Id": 3}]})");
    // The group and the programme stay, with no presets below them. That differs from an empty
    // array, which brings the placeholder back.
    EXPECT_EQ(Presets{}, Listed(C));
    // Three entries are skipped and three lines are printed in all.
    EXPECT_EQ(3u, std::string::size_type(std::count(Out.begin(), Out.end(), '\n')));
    EXPECT_NE(std::string::npos, Out.find("Invalid or empty name received (   )."));
}

TEST(Presets, AnAnnouncementWithoutPresetsRestoresThePlaceholder) {
    for (const char* pText :
         {R"({"Presets": []})", R"({"Other": 1})", "[", R"({"Presets": {"Name": "A"}})"}) {
        cPresetCollection C;
        // A real preset is loaded first. A new collection already holds the placeholder, so
        // without this step the check below would prove nothing.
        Parse(&C, R"({"Presets": [{"Name": "Keep", "Id": 2}]})");
        ASSERT_FALSE(IsPlaceholder(C));
        const std::string Out = Parse(&C, pText);
        EXPECT_TRUE(IsPlaceholder(C)) << pText;
        EXPECT_NE(std::string::npos, Out.find("A list in the available presets is empty (Test).")) << pText;
        EXPECT_NE(std::string::npos, Out.find("Available preset group array has no elements or is invalid."))
            << pText;
    }
}

TEST(Presets, EachAnnouncementReplacesTheLast) {
    cPresetCollection C;
    Parse(&C, R"({"Presets": [{"Name": "One", "Id": 1}, {"Name": "Two", "Id": 2}]})");
    Parse(&C, R"({"Presets": [{"Name": "Three", "Id": 3}]})");
    // Nothing is merged between messages: "One" and "Two" are gone.
    EXPECT_EQ((Presets{{"Three", 3}}), Listed(C));
}
