/*
 * Stores a number in Value or text in pString, with Type choosing between them and Available
 * deciding what the getters return. The constructors set whether the token is writeable and
 * whether it starts valid. GetId joins group and index into the key under which a token list files
 * it.
 */
#pragma once
// One module parameter (or one decoded metadata value): group, index, type,
// value and whether the value is valid.

#include <cstdint>

// Data types of the module's parameters; their value widths are in C1100Frame.h.
enum C1100DataTypes_e : uint8_t {
    C1100_DT_U8 = 0,
    C1100_DT_S8 = 1,
    C1100_DT_BOOL = 2,
    C1100_DT_U16 = 3,
    C1100_DT_S16 = 4,
    C1100_DT_U32 = 5,
    C1100_DT_S32 = 6,
    C1100_DT_STRING = 7,
    C1100_DT_NONE = 255,
};

class cToken {
public:
    // GetValueInt alone cannot tell a stored 0xFFFFFFFF from a missing value; GetAvailable can.
    static constexpr uint32_t kUnavailable = 0xFFFFFFFF;
    static constexpr uint32_t kStringSize = 64;

    cToken(uint8_t InitGroup, uint8_t InitIndex, C1100DataTypes_e InitType, const char* pInitName);
    cToken(const char* pInitName, uint8_t InitGroup, uint8_t InitIndex, uint32_t InitValue);
    cToken(const char* pInitName, uint8_t InitGroup, uint8_t InitIndex, C1100DataTypes_e InitType,
           bool InitWriteable, uint32_t InitValue);
    cToken(const cToken& Other);
    cToken& operator=(const cToken& Other);
    ~cToken();

    bool operator==(const cToken& Other) const;
    bool operator!=(const cToken& Other) const { return !(*this == Other); }

    uint32_t GetValueInt() const;
    void SetValueInt(uint32_t NewValue);
    const char* GetValueString() const;
    void SetValueString(const char* pText);
    void SetUnavailable() { Available = false; }
    // The old value belonged to the old group, so it no longer counts. A token already in a list
    // stays under its old key.
    void SetGroup(uint8_t NewGroup) {
        Group = NewGroup;
        Available = false;
    }

    bool GetIsWriteable() const { return Writeable; }
    bool GetAvailable() const { return Available; }
    uint8_t GetGroup() const { return Group; }
    uint8_t GetIndex() const { return Index; }
    // Group 12 with index 33 gives 0x0C21, which is 3105.
    uint16_t GetId() const { return static_cast<uint16_t>(Group << 8 | Index); }
    C1100DataTypes_e GetType() const { return Type; }
    const char* GetName() const { return pName; }

private:
    void EnsureString();

    bool Writeable;
    bool Available;
    uint32_t Value;
    // Owned by the token; nullptr until a text is first stored.
    char* pString;
    C1100DataTypes_e Type;
    uint8_t Group;
    uint8_t Index;
    // Borrowed: neither copied nor freed, so the text must outlive the token and its copies.
    const char* pName;
};
