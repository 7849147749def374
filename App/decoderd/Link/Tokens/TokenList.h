/*
 * Declares the parameter groups and a map-backed list that owns copies of the tokens put into it.
 * Tokens are inserted first, then set or read by group and index, or by index alone in the common
 * group. Lists copy and compare token by token, so a filled list can serve as a template and be
 * checked against a changed copy.
 */
#pragma once
// Tokens kept in id order (group << 8 | index).

#include <cstddef>
#include <cstdint>
#include <map>

#include "Token.h"

// The module's parameter groups; the common list of decoded metadata has a group of its own.
enum CAT1100_GroupId : uint8_t {
    C1100_GROUP_SYSTEM = 0,
    C1100_GROUP_MODULE_INFO = 2,
    C1100_GROUP_BS_DETECT = 4,
    C1100_GROUP_DECODE = 12,
    C1100_GROUP_EMULATION = 20,
    C1100_GROUP_DOWNMIX = 24,
    C1100_GROUP_PL2_DECODE = 28,
    C1100_GROUP_DDPLUS_MD = 64,
    C1100_GROUP_DE_COMMON_MD = 80,
    C1100_GROUP_DE_PROGRAM_MD = 84,
    COMMON_GROUP_ID = 254,
    // Labels a list whose tokens come from several groups; the tokens keep their own group
    // numbers.
    SETTING_LIST_GROUP_ID = 255,
};

class cTokenList {
public:
    // Through this iterator a token can be changed in place, but its key cannot.
    typedef std::map<uint16_t, cToken>::iterator Iterator;
    typedef std::map<uint16_t, cToken>::const_iterator ConstIterator;

    cTokenList(const char* pInitName, uint16_t InitNumInstances, uint8_t InitGroupId);
    cTokenList(const cTokenList& Other);
    cTokenList& operator=(const cTokenList& Other);

    void Insert(const cToken& NewToken);
    cToken* GetTokenPtr(uint8_t Group, uint8_t Index);
    // The common list's own group.
    cToken* GetTokenPtr(uint8_t CommonIndex);
    void SetTokenValue(uint8_t Group, uint8_t Index, uint32_t NewValue);
    // A literal 0 as the value is ambiguous between the number and text overloads; pass 0u or a
    // typed variable.
    void SetTokenValue(uint8_t Group, uint8_t Index, const char* pText);
    void SetTokenValue(uint8_t CommonIndex, uint32_t NewValue);
    void SetTokenValue(uint8_t CommonIndex, const char* pText);
    uint32_t GetTokenValueInt(uint8_t Group, uint8_t Index, bool* pAvailable);
    const char* GetTokenValueString(uint8_t Group, uint8_t Index, bool* pAvailable);
    void SetAllTokensUnavailable();
    size_t Size() const { return Tokens.size(); }
    Iterator Begin() { return Tokens.begin(); }
    Iterator End() { return Tokens.end(); }
    ConstIterator Begin() const { return Tokens.begin(); }
    ConstIterator End() const { return Tokens.end(); }
    bool operator==(const cTokenList& Other) const;
    bool operator!=(const cTokenList& Other) const { return !(*this == Other); }
    bool IsHomogeneous() const;

    const char* GetName() const { return Name; }
    const char* GetNameWithInstance() const { return NameWithInstance; }
    uint8_t GetGroupId() const { return GroupId; }

private:
    void SetName(const char* pInitName);
    void MakeNameWithInstance();

    // Keys are taken from GetId at insertion and do not follow later changes to a token.
    std::map<uint16_t, cToken> Tokens;
    char Name[32];
    // Room for 31 name characters, an underscore, three digits and the terminator: 36 in all.
    char NameWithInstance[36];
    uint8_t Instance;
    // A value above 1 turns on the numeric suffix in NameWithInstance.
    uint8_t NumInstances;
    uint8_t GroupId;
};
