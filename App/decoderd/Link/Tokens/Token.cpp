/*
 * Keeps one parameter's number or text together with the flag that says whether it may be read.
 * The setters mark the token available; while it is not, the getters give a marker number or a
 * fixed text. Text sits in a 64-byte buffer that EnsureString allocates on first need, so a copy
 * gets a buffer of its own and the destructor frees it.
 */
#include "Token.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

static const char* const kNotAvailable = "Not Available";

cToken::cToken(uint8_t InitGroup, uint8_t InitIndex, C1100DataTypes_e InitType, const char* pInitName)
    : Writeable(false),
      Available(false),
      Value(kUnavailable),
      pString(nullptr),
      Type(InitType),
      Group(InitGroup),
      Index(InitIndex),
      pName(pInitName) {}

cToken::cToken(const char* pInitName, uint8_t InitGroup, uint8_t InitIndex, uint32_t InitValue)
    : Writeable(true),
      Available(true),
      Value(InitValue),
      pString(nullptr),
      Type(C1100_DT_U32),
      Group(InitGroup),
      Index(InitIndex),
      pName(pInitName) {}

// A start value of 0xFFFFFFFF makes the token begin unavailable, whatever its type.
cToken::cToken(const char* pInitName, uint8_t InitGroup, uint8_t InitIndex, C1100DataTypes_e InitType,
               bool InitWriteable, uint32_t InitValue)
    : Writeable(InitWriteable),
      Available(InitValue != kUnavailable),
      Value(InitValue),
      pString(nullptr),
      Type(InitType),
      Group(InitGroup),
      Index(InitIndex),
      pName(pInitName) {}

cToken::cToken(const cToken& Other)
    : Writeable(Other.Writeable),
      Available(Other.Available),
      Value(Other.Value),
      pString(nullptr),
      Type(Other.Type),
      Group(Other.Group),
      Index(Other.Index),
      pName(Other.pName) {
    // pString has to start as nullptr above, or EnsureString would keep a stray pointer and the
    // text would be copied there.
    if (Other.Type == C1100_DT_STRING && Other.pString != nullptr) {
        EnsureString();
        std::memcpy(pString, Other.pString, kStringSize);
    }
}

cToken& cToken::operator=(const cToken& Other) {
    // Without this test a string token assigned to itself would clear the very buffer it then
    // copies from.
    if (this == &Other) return *this;
    Writeable = Other.Writeable;
    Value = Other.Value;
    Type = Other.Type;
    Group = Other.Group;
    Index = Other.Index;
    // A source without valid text leaves "Not Available" in the target's buffer. pName is not
    // assigned, so the target keeps its own name.
    if (Type == C1100_DT_STRING) {
        const char* pText = (Other.Available && Other.pString != nullptr) ? Other.pString : kNotAvailable;
        EnsureString();
        std::memset(pString, 0, kStringSize);
        std::strncpy(pString, pText, kStringSize - 1);
    }
    Available = Other.Available;
    return *this;
}

cToken::~cToken() { delete[] pString; }

void cToken::EnsureString() {
    if (pString == nullptr) {
        pString = new char[kStringSize];
        std::memset(pString, 0, kStringSize);
    }
}

bool cToken::operator==(const cToken& Other) const {
    // Value counts even between two unavailable tokens; the name is not compared.
    if (Writeable != Other.Writeable || Available != Other.Available || Value != Other.Value ||
        Type != Other.Type || Group != Other.Group || Index != Other.Index)
        return false;
    if (Type == C1100_DT_STRING && Available && pString != nullptr && Other.pString != nullptr)
        return std::strcmp(pString, Other.pString) == 0;
    return true;
}

uint32_t cToken::GetValueInt() const {
    UNIT_ASSERT(Type != C1100_DT_STRING);
    return Available ? Value : kUnavailable;
}

void cToken::SetValueInt(uint32_t NewValue) {
    // A string token is left unchanged, with only a message printed.
    if (Type == C1100_DT_STRING) {
        std::printf("TOKEN_ERR : Cannot set int value to string-type token.\n");
        return;
    }
    Value = NewValue;
    Available = true;
}

const char* cToken::GetValueString() const {
    UNIT_ASSERT(Type == C1100_DT_STRING);
    return (Available && pString != nullptr) ? pString : kNotAvailable;
}

// pText must not point into this token's own buffer, which is cleared before the copy. At most 63
// characters are kept, and the cleared last byte ends the text.
void cToken::SetValueString(const char* pText) {
    UNIT_ASSERT(Type == C1100_DT_STRING);
    UNIT_ASSERT(pText != nullptr);
    if (std::strlen(pText) + 1 >= kStringSize) {
        std::printf("TOKEN_ERR : Token string will be truncated.\n");
        std::printf("TOKEN_ERR :  - String: %s\n", pText);
    }
    EnsureString();
    std::memset(pString, 0, kStringSize);
    std::strncpy(pString, pText, kStringSize - 1);
    Available = true;
}
