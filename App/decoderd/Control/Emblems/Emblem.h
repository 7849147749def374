#pragma once
// A display value of the decoded metadata: a fixed description and the value
// text calculated from the common list.

#include <cstdint>

#include "Tokens/TokenList.h"

extern const char* const kEmblemNotAvailable;

class cEmblem {
public:
    explicit cEmblem(const char* pInitDescr)
        : pDescr(pInitDescr), pValue(kEmblemNotAvailable), ValueValid(false) {}
    virtual ~cEmblem() {}
    virtual void CalculateValue(cTokenList* pList) = 0;

    const char* GetDescrString() const { return pDescr; }
    const char* GetValueString() const { return ValueValid ? pValue : kEmblemNotAvailable; }
    bool GetValueValid() const { return ValueValid; }

    cEmblem(const cEmblem&) = delete;
    cEmblem& operator=(const cEmblem&) = delete;

protected:
    // A token's number; false when it is unavailable.
    static bool Get(cTokenList* pList, uint8_t CommonIndex, uint32_t* pValue);
    void SetValue(const char* pText) {
        pValue = pText;
        ValueValid = pText != nullptr;
    }
    void SetNoValue() { ValueValid = false; }
    // Picks Texts[Code] when the code is below Count.
    void SetFromTable(uint32_t Code, const char* const* pTexts, uint32_t Count) {
        if (Code < Count)
            SetValue(pTexts[Code]);
        else
            SetNoValue();
    }

    const char* pDescr;
    const char* pValue;
    bool ValueValid;
    char Text[40];
};
