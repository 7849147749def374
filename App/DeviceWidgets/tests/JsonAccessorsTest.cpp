/*
 * Checks the JSON helpers: turning text into a tree, reading members by type, the variants that
 * also report an error, and the scan for a stop key. The fixture parses one document of mixed
 * member types afresh for a test, and most tests walk a table of keys with the value and result
 * expected. A true result from the error-reporting getters means failure. Their output variables
 * start with a value other than the expected one, so a getter that forgets to write is caught.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DeviceTestSupport.h"
#include "JsonParseUtils.h"

namespace {

struct JsonDeleter {
    void operator()(json_t* p) const { json_decref(p); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

JsonPtr Parse(const char* pText) { return JsonPtr(JsonConvertStringToObject(pText)); }

// Big is 2 to the power 33 and Neg lies below -2147483648, so a getter that narrowed to 32 bits
// would return wrong numbers (Big would become 0).
const char kDoc[] =
    R"({"Int": 7, "Big": 8589934592, "Neg": -3000000000, "Real": 1.5, "Text": "abc", "True": true,)"
    R"( "False": false, "TrueText": "true", "Null": null, "Arr": [1, 2], "Obj": {"Inner": 1},)"
    R"( "On": "Enable", "Off": "Disable", "Lower": "enable", "Num": 1})";

class JsonAccessors : public testing::Test {
protected:
    JsonPtr Doc = Parse(kDoc);
    // A fatal failure here makes gtest skip the test body, so the tests can use Doc without
    // checking it.
    void SetUp() override { ASSERT_NE(Doc, nullptr); }
};

TEST(JsonConvert, TrailingTextIsIgnoredAndEmptyTextFails) {
    JsonPtr Obj = Parse(R"({"a": 1} trailing garbage {)");
    ASSERT_NE(Obj, nullptr);
    EXPECT_EQ(JsonGetInt("a", Obj.get()), 1);
    EXPECT_EQ(Parse(""), nullptr);
    EXPECT_EQ(Parse("{\"a\": "), nullptr);
    EXPECT_EQ(JsonConvertStringToObject(nullptr), nullptr);
}

// The string holds a, NUL and b, so its length is 3 where strlen would give 1; a failed parse must
// stay silent too.
TEST(JsonConvert, EscapedNulIsAcceptedAndNothingIsPrinted) {
    std::string Out = CaptureOutput([] {
        JsonPtr Obj = Parse(R"({"s": "a\u0000b"})");
        ASSERT_NE(Obj, nullptr);
        EXPECT_EQ(json_string_length(JsonGetObject("s", Obj.get())), 3u);
        EXPECT_EQ(Parse("not json"), nullptr);
    });
    EXPECT_EQ(Out, "");
}

TEST_F(JsonAccessors, GetObjectRejectsNullsNonObjectsAndMissingKeys) {
    EXPECT_NE(JsonGetObject("Obj", Doc.get()), nullptr);
    EXPECT_EQ(JsonGetObject(nullptr, Doc.get()), nullptr);
    EXPECT_EQ(JsonGetObject("Obj", nullptr), nullptr);
    EXPECT_EQ(JsonGetObject("Missing", Doc.get()), nullptr);
    // An array is not searched by index, even when the key is the text of one.
    EXPECT_EQ(JsonGetObject("0", JsonGetObject("Arr", Doc.get())), nullptr);
    EXPECT_EQ(JsonGetObject("obj", Doc.get()), nullptr);  // case-sensitive
}

// A member of the wrong type reads like a missing one: null or 0. Real gives 0, not 1, so a
// fraction is not truncated.
TEST_F(JsonAccessors, StringIntAndArrayGettersByMemberType) {
    struct Case {
        const char* pKey;
        const char* pString;
        json_int_t Int;
        bool IsArray;
    };
    const Case Cases[] = {
        {"Text", "abc", 0, false},
        {"Int", nullptr, 7, false},
        {"Big", nullptr, 8589934592LL, false},
        {"Neg", nullptr, -3000000000LL, false},
        {"Real", nullptr, 0, false},
        {"Arr", nullptr, 0, true},
        {"Null", nullptr, 0, false},
        {"Missing", nullptr, 0, false},
        {"True", nullptr, 0, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pKey);
        const char* pString = JsonGetString(C.pKey, Doc.get());
        if (C.pString == nullptr) {
            EXPECT_EQ(pString, nullptr);
        } else {
            EXPECT_STREQ(pString, C.pString);
        }
        EXPECT_EQ(JsonGetInt(C.pKey, Doc.get()), C.Int);
        EXPECT_EQ(JsonGetArray(C.pKey, Doc.get()) != nullptr, C.IsArray);
    }
}

// A missing key or a null object is an error. A member of another type, such as Text, returns
// false and stores 0, so callers cannot tell it from a real 0.
TEST_F(JsonAccessors, IntAndErrorTellsMissingFromWrongType) {
    struct Case {
        const char* pKey;
        json_int_t Stored;
        bool Result;
    };
    const Case Cases[] = {{"Int", 7, false},  {"Big", 8589934592LL, false}, {"Real", 0, false},
                          {"Text", 0, false}, {"Null", 0, false},           {"Missing", 0, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pKey);
        json_int_t Value = 99;
        EXPECT_EQ(JsonGetIntAndError(C.pKey, Doc.get(), &Value), C.Result);
        EXPECT_EQ(Value, C.Stored);
    }
    json_int_t Value = 99;
    EXPECT_TRUE(JsonGetIntAndError("Int", nullptr, &Value));
    EXPECT_EQ(Value, 0);
}

// The text "true" and the number 1 store false without an error; a missing key also stores false
// but returns true.
TEST_F(JsonAccessors, BooleanAndErrorTakesOnlyJsonTrue) {
    struct Case {
        const char* pKey;
        bool Stored;
        bool Result;
    };
    const Case Cases[] = {{"True", true, false}, {"False", false, false}, {"TrueText", false, false},
                          {"Num", false, false}, {"Null", false, false},  {"Missing", false, true}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pKey);
        bool Value = !C.Stored;
        EXPECT_EQ(JsonGetBooleanAndError(C.pKey, Doc.get(), &Value), C.Result);
        EXPECT_EQ(Value, C.Stored);
    }
}

// Wrong words are printed, while a number or a missing member fails silently; the output becomes
// false in these rows.
TEST_F(JsonAccessors, EnableAcceptsExactWordsAndReportsOthers) {
    struct Case {
        const char* pKey;
        bool Stored;
        bool Result;
        const char* pOutput;
    };
    const Case Cases[] = {
        {"On", true, false, ""},
        {"Off", false, false, ""},
        {"Lower", false, true, "JUTL_ERROR: Expected enable or disable, but got: enable\n"},
        {"Text", false, true, "JUTL_ERROR: Expected enable or disable, but got: abc\n"},
        {"Num", false, true, ""},
        {"Missing", false, true, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pKey);
        bool Value = !C.Stored;
        bool Result = false;
        std::string Out = CaptureOutput([&] { Result = JsonGetEnable(C.pKey, Doc.get(), &Value); });
        EXPECT_EQ(Result, C.Result);
        EXPECT_EQ(Value, C.Stored);
        EXPECT_EQ(Out, C.pOutput);
    }
    // A null output pointer is reported as an error here, unlike the two getters in the death test
    // below, which end the process.
    EXPECT_TRUE(JsonGetEnable("On", Doc.get(), nullptr));
}

TEST(JsonAccessorsDeathTest, AndErrorGettersNeedSomewhereToStore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    JsonPtr Obj = Parse(R"({"a": 1})");
    ASSERT_NE(Obj, nullptr);
    EXPECT_DEATH(JsonGetIntAndError("a", Obj.get(), nullptr),
                 "ASSERT    : JsonParseUtils:[0-9]+ JsonGetIntAndError");
    EXPECT_DEATH(JsonGetBooleanAndError("a", Obj.get(), nullptr),
                 "ASSERT    : JsonParseUtils:[0-9]+ JsonGetBooleanAndError");
}

// The scan looks at keys of objects that sit directly in a top-level array. Their value may be
// null or of another type, and elements that are not objects are passed over. Deeper nesting,
// another letter case, a key that goes on after an escaped NUL and text that does not parse give
// false.
TEST(JsonParseStop, StopKeyInAnyArrayElement) {
    struct Case {
        const char* pText;
        bool Stop;
    };
    const Case Cases[] = {
        {R"([{"HwMgrFPGA": ""}])", true},
        {R"([{"Other": 1}, {"HwMgrFPGA": null}])", true},
        {R"([{"HwMgrFPGA": 5}])", true},
        {R"([{"HwMgrFPGA": {"x": 1}}, {"Other": 2}])", true},
        {R"([1, "HwMgrFPGA", {"HwMgrFPGA": []}])", true},
        {R"({"HwMgrFPGA": ""})", false},
        {"[]", false},
        {R"([{"hwmgrfpga": ""}])", false},
        {R"([["HwMgrFPGA"]])", false},
        {R"([{"Inner": {"HwMgrFPGA": 1}}])", false},
        {R"([{"HwMgrFPGA\u0000x": 1}])", false},
        {"[{\"HwMgrFPGA\": ", false},
        {"not json", false},
        {"", false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.pText);
        EXPECT_EQ(JsonParseStop(C.pText), C.Stop);
    }
    EXPECT_FALSE(JsonParseStop(nullptr));
}

}  // namespace
