/*
 * Declares the singleton that polls the decoder and the status record it reports. Callers run
 * UpdateMetadata round after round and read the results through the getters or receive them
 * through the sinks.
 */
#pragma once
// Metadata polling while decoding: stream type, metadata subset, stream
// specific values and CRC counts, and what is published from them.

#include <cstdint>

#include "Msp.h"
#include "ReportedState.h"
#include "Tokens/Token.h"
#include "Tokens/TokenList.h"

class cEmblemList;

// These numbers are not those of MetadataSubsetType_e: Dolby Digital Plus is 4 here and 3 there,
// so the two must not be mixed.
enum DolbyStreamType_e : uint8_t {
    DST_PCM = 0,
    DST_DOLBY_E = 1,
    DST_DOLBY_DIGITAL = 2,
    DST_RESERVED = 3,
    DST_DOLBY_DIGITAL_PLUS = 4,
    DST_UNKNOWN = 5,
};

struct DecodingStatus_s {
    uint8_t ReportedState;
    uint8_t StreamType;
    uint8_t NumEPrograms;
    bool AssocAudioPresent;
};

class cMeta {
public:
    static constexpr uint16_t kFullUpdateRounds = 10;
    static constexpr uint16_t kCrcRounds = 11;
    static constexpr uint8_t kMaxMisses = 2;

    static cMeta* GetInstance();
    static void DeleteInstance();

    // A return of true asks the caller to reset the decoder; pRestart is a separate request,
    // raised when a coded stream turns into PCM.
    bool UpdateMetadata(bool* pRestart, bool Forced);
    void InitData(uint8_t ReportedState);
    void SetReportedState(uint8_t ReportedState);
    void SetDecoderIsPresent(bool Present);
    void SetCrcEnable(bool Enable);
    void ResetCrcCount();
    bool CloseUARTPort();
    bool ReopenUARTPort();
    void PublishMetadata();

    const DecodingStatus_s& GetStatus() const { return Status; }
    uint16_t GetCrcCount() const { return CrcCount; }
    bool GetCrcEnable() const { return CrcEnable; }
    cTokenList* GetPublishedList() { return pPublishedList; }
    cEmblemList* GetEmblemList() { return pEmblemList; }

private:
    cMeta();
    ~cMeta();
    bool FullUpdate(bool* pRestart, bool Forced);
    bool CrcUpdate();
    void UpdateClusterMessage(bool Forced);
    uint32_t ChosenEProgram();

    uint8_t SubsetBuffer[kMetadataSubsetSize];
    // Working copy, cleared and refilled by each full update; readers get pPublishedList instead,
    // which changes only in PublishMetadata.
    cTokenList* pMetadataList;
    cTokenList* pPublishedList;
    cEmblemList* pEmblemList;
    cToken AudioTypeToken;
    cToken BitDepthToken;
    cToken SubstreamMakeupToken;
    uint16_t SubsetTicks;
    uint16_t CrcTicks;
    uint16_t CrcCount;
    uint16_t LastPublishedCrcCount;
    bool CrcEnable;
    DecodingStatus_s Status;
    uint8_t Misses;
    uint8_t LastCrcStreamType;
    // Starts at 0xFF, which is no stream type, so the first cluster message is sent in any case.
    uint8_t LastClusterStreamType;
    uint32_t LastClusterAcmod;
    uint32_t LastClusterProgram;
    uint32_t LastClusterConfig;
    cMsp Msp;

    static cMeta* pInstance;
};
