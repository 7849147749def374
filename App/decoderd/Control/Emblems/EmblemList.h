/*
 * Declares the ids of the display values and a list that maps an id to one emblem. Recalculate
 * takes the token list to work from; readers then walk from GetBegin to GetEnd or fetch a single
 * id with Find. The map keeps its keys sorted, so a walk runs in ascending id order whatever the
 * order of insertion.
 */
#pragma once
// The 31 display values in id order.

#include <cstddef>
#include <map>

#include "Emblem.h"

// The numbers have gaps at 1, 5 and 32, so an id cannot index an array of 31 entries.
enum EmblemIds_e {
    EI_BITSTREAM_FORMAT = 0,
    EI_PROGRAM_CONFIG = 2,
    EI_PROGRAM_ID = 3,
    EI_PROGRAM_NAME = 4,
    EI_CODING_MODE = 6,
    EI_BITSTREAM_MODE = 7,
    EI_DIALNORM = 8,
    EI_FRAME_RATE = 9,
    EI_DATA_RATE = 10,
    EI_SAMPLE_RATE = 11,
    EI_LFE = 12,
    EI_SURROUND_MODE = 13,
    EI_SURROUND_EX_MODE = 14,
    EI_SURROUND_PHASE_SHIFT = 15,
    EI_SURROUND_ATTENUATION = 16,
    EI_PREFERRED_DOWNMIX = 17,
    EI_CS_MIX_LEVEL = 18,
    EI_CS_MIX_LEVEL_LTRT = 19,
    EI_CS_MIX_LEVEL_LORO = 20,
    EI_COMPRESSION_RF = 21,
    EI_COMPRESSION_LINE = 22,
    EI_DC_FILTER = 23,
    EI_LOWPASS_MAIN = 24,
    EI_FILTER_LFE = 25,
    EI_COPYRIGHT = 26,
    EI_BITSTREAM = 27,
    EI_ADC_TYPE = 28,
    EI_MIX_LEVEL = 29,
    EI_ROOM_TYPE = 30,
    EI_EMBEDDING_METHOD = 31,
    EI_SUBSTREAM_MAKEUP = 33,
};

class cEmblemList {
public:
    typedef std::map<EmblemIds_e, cEmblem*>::const_iterator Iterator;

    cEmblemList() : pLastList(nullptr) {}
    ~cEmblemList();
    void Insert(EmblemIds_e Id, cEmblem* pEmblem);
    void Recalculate(cTokenList* pList);
    Iterator GetBegin() const { return Emblems.begin(); }
    Iterator GetEnd() const { return Emblems.end(); }
    size_t Size() const { return Emblems.size(); }
    const cEmblem* Find(EmblemIds_e Id) const;

    // The map holds raw pointers, so a member-wise copy would share the same emblems between two
    // lists.
    cEmblemList(const cEmblemList&) = delete;
    cEmblemList& operator=(const cEmblemList&) = delete;

private:
    std::map<EmblemIds_e, cEmblem*> Emblems;
    cTokenList* pLastList;
};

cEmblemList* GetNewEmblemList();
