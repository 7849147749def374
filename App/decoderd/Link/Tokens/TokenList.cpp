/*
 * Files tokens in a map by id, so a walk through a list goes up by group and then by index. The
 * setters, getters and one-index forms share the two-part GetTokenPtr for lookup, the one-index
 * forms filling in group 254. Comparison and assignment walk two lists side by side and rely on
 * that order.
 */
#include "TokenList.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>

cTokenList::cTokenList(const char* pInitName, uint16_t InitNumInstances, uint8_t InitGroupId)
    : Name{}, NameWithInstance{}, Instance(0), NumInstances(0), GroupId(InitGroupId) {
    // The count arrives as 16 bits so that a value too large for a byte is caught before the cast,
    // where 256 would become 0.
    UNIT_ASSERT(InitNumInstances < 256);
    UNIT_ASSERT(pInitName != nullptr);
    NumInstances = static_cast<uint8_t>(InitNumInstances);
    // NumInstances must be set by now, because SetName builds the numbered name from it.
    SetName(pInitName);
}

// The copy starts at instance 0 whatever the source's instance is, so the numbered name is built
// anew.
cTokenList::cTokenList(const cTokenList& Other)
    : Tokens(Other.Tokens),
      Name{},
      NameWithInstance{},
      Instance(0),
      NumInstances(Other.NumInstances),
      GroupId(Other.GroupId) {
    std::memcpy(Name, Other.Name, sizeof(Name));
    MakeNameWithInstance();
}

cTokenList& cTokenList::operator=(const cTokenList& Other) {
    if (this == &Other) return *this;
    // Tokens are paired by position while the keys stay put, so both lists must hold the same ids.
    // Entries are overwritten in place, which keeps pointers from GetTokenPtr valid.
    UNIT_ASSERT(Tokens.size() == Other.Tokens.size());
    std::memcpy(Name, Other.Name, sizeof(Name));
    NumInstances = Other.NumInstances;
    GroupId = Other.GroupId;
    MakeNameWithInstance();
    auto Dst = Tokens.begin();
    for (auto Src = Other.Tokens.begin(); Src != Other.Tokens.end(); ++Src, ++Dst) Dst->second = Src->second;
    return *this;
}

void cTokenList::SetName(const char* pInitName) {
    // The longest name that fits is 31 characters plus the terminator.
    if (std::strlen(pInitName) >= sizeof(Name)) {
        std::printf("TOKEN_ERR : List name is too long: %s\n", pInitName);
        std::strncpy(Name, pInitName, sizeof(Name) - 1);
        Name[sizeof(Name) - 1] = '\0';
        std::printf("TOKEN_ERR : Truncated to         : %s\n", Name);
    } else {
        std::strcpy(Name, pInitName);
    }
    MakeNameWithInstance();
}

void cTokenList::MakeNameWithInstance() {
    // With 8 instances, "Dolby E Program Md" at instance 0 becomes "Dolby E Program Md_000"; with
    // one instance the name stays bare.
    if (NumInstances > 1)
        std::snprintf(NameWithInstance, sizeof(NameWithInstance), "%s_%03d", Name, Instance);
    else
        std::snprintf(NameWithInstance, sizeof(NameWithInstance), "%s", Name);
}

// emplace leaves an existing entry alone, so the first token inserted under an id wins.
void cTokenList::Insert(const cToken& NewToken) { Tokens.emplace(NewToken.GetId(), NewToken); }

cToken* cTokenList::GetTokenPtr(uint8_t Group, uint8_t Index) {
    // find adds nothing for an unknown id, as operator[] would try to.
    auto It = Tokens.find(static_cast<uint16_t>(Group << 8 | Index));
    if (It == Tokens.end()) {
        std::printf("TOKEN_ERR : Token not found in <%s> list! Group: %d (0x%02x), Index: %d (0x%02x)\n",
                    Name, Group, Group, Index, Index);
        return nullptr;
    }
    return &It->second;
}

cToken* cTokenList::GetTokenPtr(uint8_t CommonIndex) { return GetTokenPtr(COMMON_GROUP_ID, CommonIndex); }

void cTokenList::SetTokenValue(uint8_t Group, uint8_t Index, uint32_t NewValue) {
    if (cToken* pToken = GetTokenPtr(Group, Index)) pToken->SetValueInt(NewValue);
}

void cTokenList::SetTokenValue(uint8_t Group, uint8_t Index, const char* pText) {
    if (cToken* pToken = GetTokenPtr(Group, Index)) pToken->SetValueString(pText);
}

void cTokenList::SetTokenValue(uint8_t CommonIndex, uint32_t NewValue) {
    SetTokenValue(COMMON_GROUP_ID, CommonIndex, NewValue);
}

void cTokenList::SetTokenValue(uint8_t CommonIndex, const char* pText) {
    SetTokenValue(COMMON_GROUP_ID, CommonIndex, pText);
}

uint32_t cTokenList::GetTokenValueInt(uint8_t Group, uint8_t Index, bool* pAvailable) {
    cToken* pToken = GetTokenPtr(Group, Index);
    // Reading an unknown id asserts, whereas setting one prints the message and does nothing more.
    UNIT_ASSERT(pToken != nullptr);
    if (pAvailable != nullptr) *pAvailable = pToken->GetAvailable();
    return pToken->GetValueInt();
}

const char* cTokenList::GetTokenValueString(uint8_t Group, uint8_t Index, bool* pAvailable) {
    cToken* pToken = GetTokenPtr(Group, Index);
    UNIT_ASSERT(pToken != nullptr);
    if (pAvailable != nullptr) *pAvailable = pToken->GetAvailable();
    return pToken->GetValueString();
}

void cTokenList::SetAllTokensUnavailable() {
    for (auto& Entry : Tokens) Entry.second.SetUnavailable();
}

bool cTokenList::operator==(const cTokenList& Other) const {
    // Equal sizes let B move along with A without an end test of its own.
    if (Tokens.size() != Other.Tokens.size()) return false;
    auto B = Other.Tokens.begin();
    for (auto A = Tokens.begin(); A != Tokens.end(); ++A, ++B)
        if (A->second != B->second) return false;
    return true;
}

bool cTokenList::IsHomogeneous() const {
    // With GroupId 84 and Instance 3, each token must be in group 87. An empty list passes.
    for (const auto& Entry : Tokens)
        if (Entry.second.GetGroup() != static_cast<uint8_t>(GroupId + Instance)) return false;
    return true;
}
