#pragma once
// Unpacks the module's metadata subset (the data of its 0x8A reply) into the
// common list. The layout depends on the stream type in the first byte.

#include <cstdint>

#include "Tokens/TokenList.h"

enum MetadataSubsetType_e : uint8_t {
    MST_PCM = 0,
    MST_DOLBY_E = 1,
    MST_DOLBY_DIGITAL = 2,
    MST_DOLBY_DIGITAL_PLUS = 3,
    MST_LOUDNESS = 4,
};

constexpr uint32_t kProgramRecordSize = 10;
constexpr uint32_t kDolbyESlotStart = 16;
constexpr uint32_t kDolbyESlotSize = 16;
constexpr uint32_t kMetadataSubsetSize = 512;

class cMsp {
public:
    // The subset buffer holds kMetadataSubsetSize bytes.
    void Parse(const uint8_t* pSubset, cTokenList* pList, int DesiredEProgramIndex);

private:
    void ParseProgramRecord(const uint8_t* pRecord, cTokenList* pList, bool IsDolbyE);
    void ParseDolbyE(const uint8_t* pPayload, cTokenList* pList, int DesiredEProgramIndex);
    void ParseDolbyDigital(const uint8_t* pPayload, cTokenList* pList);
    void ParseDolbyDigitalPlus(const uint8_t* pPayload, cTokenList* pList);
};
