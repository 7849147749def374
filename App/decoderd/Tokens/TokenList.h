/*
 * Declares a named, ordered collection of tokens, each reached by its group and index. The two
 * form one 16-bit key, so group 2, index 5 is 0x0205 = 517, and iteration goes through the groups
 * in turn and by index within each. Shorter overloads take only an index and use the common group.
 */
#pragma once
// Tokens kept in id order (group << 8 | index).

#include <cstddef>
#include <cstdint>
#include <map>

#include "Token.h"

class cTokenList {
public:
    typedef std::map<uint16_t, cToken>::iterator Iterator;
    typedef std::map<uint16_t, cToken>::const_iterator ConstIterator;

    cTokenList(const char* pInitName, uint16_t InitNumInstances, uint8_t InitGroupId);
    cTokenList(const cTokenList& Other);
    cTokenList& operator=(const cTokenList& Other);

    void Insert(const cToken& NewToken);
    cToken* GetTokenPtr(uint8_t Group, uint8_t Index);
    // The common list's own group.
    cToken* GetTokenPtr(uint8_t CommonIndex);
    // A literal 0 as the value is ambiguous between the number and text overloads; 0u picks the
    // number.
    void SetTokenValue(uint8_t Group, uint8_t Index, uint32_t NewValue);
    void SetTokenValue(uint8_t Group, uint8_t Index, const char* pText);
    void SetTokenValue(uint8_t CommonIndex, uint32_t NewValue);
    void SetTokenValue(uint8_t CommonIndex, const char* pText);
    uint32_t GetTokenValueInt(uint8_t Group, uint8_t Index, bool* pAvailable);
    const char* GetTokenValueString(uint8_t Group, uint8_t Index, bool* pAvailable);
    void SetAllTokensUnavailable();
    size_t Size() const { return Tokens.size(); }
    // Values can be changed through this iterator, but keys cannot.
    Iterator Begin() { return Tokens.begin(); }
    Iterator End() { return Tokens.end(); }
    ConstIterator Begin() const { return Tokens.begin(); }
    ConstIterator End() const { return Tokens.end(); }
    bool operator==(const cTokenList& Other) const;
    // Defined through operator==, so the two cannot disagree.
    bool operator!=(const cTokenList& Other) const { return !(*this == Other); }
    bool IsHomogeneous() const;

    const char* GetName() const { return Name; }
    const char* GetNameWithInstance() const { return NameWithInstance; }
    uint8_t GetGroupId() const { return GroupId; }

private:
    void SetName(const char* pInitName);
    void MakeNameWithInstance();

    std::map<uint16_t, cToken> Tokens;
    char Name[32];
    // Four characters longer than Name, leaving room for the instance.
    char NameWithInstance[36];
    uint8_t Instance;
    uint8_t NumInstances;
    uint8_t GroupId;
};
