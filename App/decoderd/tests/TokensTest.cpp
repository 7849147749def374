// Tokens, token lists and the lists the module is given.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "DecoderdTestSupport.h"
#include "Tokens/TokenLists.h"

namespace {

// These tests pin down how a token holds its value, how a list keys and keeps its tokens, and what
// the prepared lists contain. A token's id is its group in the high byte and its index in the low
// byte, and lists are walked in ascending order of that id. Tokens built from a type start
// unavailable, while those built from a value carry it at once. Misuse is reported as text rather
// than by a return code, so such calls run inside Captured and the text is searched afterwards.
TEST(Token, UnavailableValuesReadAsMarkers) {
    cToken Number(12, 35, C1100_DT_U32, "E Prog Sel Actual");
    EXPECT_FALSE(Number.GetAvailable());
    EXPECT_EQ(0xFFFFFFFFu, Number.GetValueInt());
    Number.SetValueInt(3);
    EXPECT_EQ(3u, Number.GetValueInt());
    Number.SetUnavailable();
    EXPECT_EQ(0xFFFFFFFFu, Number.GetValueInt());

    cToken Text(254, 41, C1100_DT_STRING, "C_desctext");
    EXPECT_STREQ("Not Available", Text.GetValueString());
    // A refused set must leave the token unavailable, not store a converted number.
    std::string Out = Captured([&] { Text.SetValueInt(5); });
    EXPECT_NE(std::string::npos, Out.find("TOKEN_ERR : Cannot set int value to string-type token."));
    EXPECT_FALSE(Text.GetAvailable());
}

TEST(Token, LongTextIsCutTo63CharactersWithAReport) {
    cToken Text(254, 41, C1100_DT_STRING, "C_desctext");
    std::string Long(70, 'a');
    std::string Out = Captured([&] { Text.SetValueString(Long.c_str()); });
    EXPECT_EQ(std::string(63, 'a'), Text.GetValueString());
    EXPECT_NE(std::string::npos, Out.find("TOKEN_ERR : Token string will be truncated."));
    // The report quotes the whole 70 characters, although the token keeps 63.
    EXPECT_NE(std::string::npos, Out.find(" - String: " + Long));
}

// The report depends on the size including the NUL: 63 characters make 64 bytes and are reported
// although none is lost, while at 64 one character really is dropped.
TEST(Token, ATextOf64BytesWithItsNulIsReportedAsTruncated) {
    // Length without the NUL, whether the report comes, what is kept.
    const std::tuple<size_t, bool, size_t> Cases[] = {{62, false, 62}, {63, true, 63}, {64, true, 63}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::get<0>(C));
        cToken Text(254, 41, C1100_DT_STRING, "C_desctext");
        std::string Given(std::get<0>(C), 'b');
        std::string Out = Captured([&] { Text.SetValueString(Given.c_str()); });
        EXPECT_EQ(std::get<1>(C), Out.find("Token string will be truncated.") != std::string::npos) << Out;
        EXPECT_EQ(std::string(std::get<2>(C), 'b'), Text.GetValueString());
    }
}

TEST(Token, CopyAssignAndCompare) {
    cToken A(254, 41, C1100_DT_STRING, "A");
    A.SetValueString("Programme 1");
    cToken B(A);
    EXPECT_TRUE(A == B);
    EXPECT_STREQ("Programme 1", B.GetValueString());
    // Changing the copy must not reach the original, so the two texts have to be separate storage.
    B.SetValueString("Programme 2");
    EXPECT_FALSE(A == B);
    // Assignment takes the text but keeps the name.
    cToken C(254, 41, C1100_DT_STRING, "C");
    C = B;
    EXPECT_STREQ("Programme 2", C.GetValueString());
    EXPECT_STREQ("C", C.GetName());
    // Equal although the names are "C" and "A": the name takes no part in the comparison.
    EXPECT_TRUE(C == B);
    // This constructor takes the name first, then group, index and value. Group 1 and index 2 give
    // the id 1 << 8 | 2 = 0x0102.
    cToken D("x", 1, 2, 7u);
    EXPECT_TRUE(D.GetIsWriteable());
    EXPECT_EQ(0x0102, D.GetId());
    cToken E("x", 1, 2, 8u);
    EXPECT_FALSE(D == E);
}

TEST(TokenList, MissingTokenIsReportedWithGroupAndIndex) {
    cTokenList List("Decode", 1, 12);
    List.Insert(cToken(12, 35, C1100_DT_U32, "E Prog Sel Actual"));
    cToken* pFound = nullptr;
    // The search uses group and index together; the report names the list and gives both numbers
    // in decimal and hex.
    std::string Out = Captured([&] { pFound = List.GetTokenPtr(12, 36); });
    EXPECT_EQ(nullptr, pFound);
    EXPECT_NE(std::string::npos,
              Out.find("TOKEN_ERR : Token not found in <Decode> list! Group: 12 (0x0c), Index: 36 (0x24)"));
    EXPECT_NE(nullptr, List.GetTokenPtr(12, 35));
}

// Inserting an id that is already there is ignored without replacing name or value, so a changed
// value has to go through a setter such as SetTokenValue.
TEST(TokenList, FirstInsertOfAnIdStays) {
    cTokenList List("Decode", 1, 12);
    List.Insert(cToken("first", 12, 1, 1u));
    List.Insert(cToken("second", 12, 1, 2u));
    EXPECT_EQ(1u, List.Size());
    EXPECT_STREQ("first", List.GetTokenPtr(12, 1)->GetName());
    EXPECT_EQ(1u, List.GetTokenValueInt(12, 1, nullptr));
}

TEST(TokenList, NamesWithInstancesAndLongNames) {
    // The second argument decides the suffix: a list with 8 instances shows its current one as
    // _000, a list with 1 shows the bare name.
    cTokenList Programs("Dolby E Program Md", 8, 84);
    EXPECT_STREQ("Dolby E Program Md_000", Programs.GetNameWithInstance());
    cTokenList One("System", 1, 0);
    EXPECT_STREQ("System", One.GetNameWithInstance());
    std::string Long(40, 'n');
    // The list is built inside the lambda because the report comes from its constructor, which
    // cuts the name to 31 characters.
    std::string Out = Captured([&] {
        cTokenList L(Long.c_str(), 1, 0);
        EXPECT_EQ(std::string(31, 'n'), L.GetName());
    });
    EXPECT_NE(std::string::npos, Out.find("TOKEN_ERR : List name is too long"));
}

// Both lists are compared as id and value pairs in iteration order, so an added, missing or
// reordered token fails as well as a changed default. For example, {0x0C10, 3} is group 12, index
// 16, value 3.
TEST(TokenLists, SettingListsInWriteOrder) {
    CreateC1100TokenLists();
    CreateC1100TokenLists();  // a second call changes nothing
    cTokenList* pQv1 = GetQv1InitSetupCopy();
    cTokenList* pUser = GetUserSetupCopy();
    std::vector<std::pair<uint16_t, uint32_t>> Qv1;
    for (auto It = pQv1->Begin(); It != pQv1->End(); ++It)
        Qv1.push_back({It->first, It->second.GetValueInt()});
    std::vector<std::pair<uint16_t, uint32_t>> ExpectedQv1 = {
        {0x0004, 0}, {0x0005, 0}, {0x0006, 0}, {0x0C01, 0}, {0x0C07, 0}, {0x0C10, 3},
        {0x0C18, 0}, {0x0C21, 0}, {0x0C22, 0}, {0x0C29, 0}, {0x1401, 0}};
    EXPECT_EQ(ExpectedQv1, Qv1);
    std::vector<std::pair<uint16_t, uint32_t>> User;
    for (auto It = pUser->Begin(); It != pUser->End(); ++It) {
        EXPECT_TRUE(It->second.GetIsWriteable());
        User.push_back({It->first, It->second.GetValueInt()});
    }
    std::vector<std::pair<uint16_t, uint32_t>> ExpectedUser = {
        {0x0400, 0}, {0x0C01, 0}, {0x0C07, 0}, {0x0C11, 0}, {0x0C12, 0},
        {0x1402, 2}, {0x1403, 2}, {0x1404, 2}, {0x1405, 2}, {0x1805, 1}};
    EXPECT_EQ(ExpectedUser, User);
    // The getters hand out copies that belong to the caller.
    delete pQv1;
    delete pUser;
}

TEST(TokenLists, CommonListHas45UnavailableTokens) {
    auto Common = NewCommonList();
    cTokenList* pCommon = Common.get();
    EXPECT_EQ(45u, pCommon->Size());
    EXPECT_TRUE(pCommon->IsHomogeneous());
    for (auto It = pCommon->Begin(); It != pCommon->End(); ++It) {
        EXPECT_FALSE(It->second.GetAvailable()) << It->second.GetName();
        // DTC_DESCTEXT in group 254 is the one text token; the other 44 hold numbers.
        EXPECT_EQ(It->first == (254 << 8 | DTC_DESCTEXT) ? C1100_DT_STRING : C1100_DT_U32,
                  It->second.GetType());
    }
    // This lookup gives no group, which is enough because the tokens of this list share one.
    EXPECT_STREQ("C_substreamMakeup", pCommon->GetTokenPtr(DTC_SUBSTREAM_MAKEUP)->GetName());
    cTokenList* pOther = GetCommonListCopy();
    EXPECT_TRUE(*pCommon == *pOther);
    // One changed value in the copy must make the lists differ, which also shows that the copy
    // does not share its tokens with the first list.
    pOther->SetTokenValue(DTC_ACMOD, 7u);
    EXPECT_TRUE(*pCommon != *pOther);
    *pCommon = *pOther;
    EXPECT_TRUE(*pCommon == *pOther);
    delete pOther;
}

// The rate code is an index into the table, so code 15 gives 448 kbps, and codes 0 to 18 are
// valid. In the mix level conversions code 3 gives the same result as code 0, namely 4.
TEST(Conversions, DataRatesAndMixLevels) {
    const uint32_t Rates[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                              192, 224, 256, 320, 384, 448, 512, 576, 640};
    for (uint32_t Code = 0; Code < 19; ++Code) {
        // Starts false here and true for code 19 below, so the function has to write the flag in
        // both cases to pass.
        bool Valid = false;
        EXPECT_EQ(Rates[Code], ConvertAc3DataRateToKbps(Code, &Valid));
        EXPECT_TRUE(Valid);
    }
    bool Valid = true;
    ConvertAc3DataRateToKbps(19, &Valid);
    EXPECT_FALSE(Valid);
    const uint32_t Centre[][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 4}};
    for (auto& C : Centre) EXPECT_EQ(C[1], ConvertStandardCenterToExtd(C[0]));
    const uint32_t Surround[][2] = {{0, 4}, {1, 6}, {2, 7}, {3, 4}};
    for (auto& S : Surround) EXPECT_EQ(S[1], ConvertStandardSurroundToExtd(S[0]));
}

}  // namespace
