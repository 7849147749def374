/*
 * Polls the decoder for stream type, metadata and CRC counts and passes the results to the status
 * sinks. UpdateMetadata drives it: two call counters decide when FullUpdate and CrcUpdate run, and
 * repeated misses make it ask for a reset. FullUpdate fills the working list, and PublishMetadata
 * copies that to the published list and recalculates the emblems when the two differ. InitData
 * puts the state back to an unknown stream and makes the next poll a full one.
 */
#include "Meta.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Emblems/EmblemList.h"
#include "Prot.h"
#include "Protocol.h"
#include "StatusSink.h"
#include "Tokens/TokenLists.h"

#define DOLBY_ERR "DOLBY_ERR : "

cMeta* cMeta::pInstance = nullptr;

cMeta* cMeta::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cMeta();
        std::atexit(DeleteInstance);
    }
    return pInstance;
}

void cMeta::DeleteInstance() {
    delete pInstance;
    // Clearing the pointer makes a second call harmless, as deleting null does nothing; the atexit
    // handler may run after an explicit call.
    pInstance = nullptr;
}

cMeta::cMeta()
    : SubsetBuffer{},
      pMetadataList(GetCommonListCopy()),
      pPublishedList(GetCommonListCopy()),
      pEmblemList(GetNewEmblemList()),
      AudioTypeToken(C1100_GROUP_BS_DETECT, 16, C1100_DT_U32, "Audio type"),
      BitDepthToken(C1100_GROUP_BS_DETECT, 23, C1100_DT_U32, "Bit Depth"),
      SubstreamMakeupToken(C1100_GROUP_DECODE, 25, C1100_DT_U32, "SubstreamMakeup"),
      SubsetTicks(kFullUpdateRounds),
      CrcTicks(0),
      CrcCount(0),
      LastPublishedCrcCount(0),
      CrcEnable(false),
      Status{DRS_UNKNOWN, DST_UNKNOWN, 0, false},
      Misses(0),
      LastCrcStreamType(DST_UNKNOWN),
      LastClusterStreamType(0xFF),
      LastClusterAcmod(7),
      LastClusterProgram(0),
      LastClusterConfig(0) {
    // The preset's CRC counting switch; one applied before this existed holds too.
    CrcEnable = ProtocolCrcCountingOn();
    // pInstance is still null while the constructor runs, so the lambda may only be stored here.
    // Calling it now would enter GetInstance again and build a second object.
    ProtocolSetCrcSwitch([](bool Enable) { cMeta::GetInstance()->SetCrcEnable(Enable); });
}

cMeta::~cMeta() {
    delete pEmblemList;
    delete pPublishedList;
    delete pMetadataList;
}

// Publishes the cleared state at once, so that readers do not go on showing values of the previous
// stream. Only the audio type stays available, as unknown.
void cMeta::InitData(uint8_t ReportedState) {
    Status.ReportedState = ReportedState;
    Status.StreamType = DST_UNKNOWN;
    Status.NumEPrograms = 0;
    Status.AssocAudioPresent = false;
    // Both counters start at their limits, so the next UpdateMetadata call finds both due: 10
    // becomes 11, above kFullUpdateRounds, and 11 becomes 12, above kCrcRounds.
    SubsetTicks = kFullUpdateRounds;
    CrcTicks = kCrcRounds;
    pMetadataList->SetAllTokensUnavailable();
    pMetadataList->SetTokenValue(DTC_AUDIO_TYPE, static_cast<uint32_t>(DST_UNKNOWN));
    ResetCrcCount();
    PublishMetadata();
    SinkDecoderStatus(Status);
    UpdateClusterMessage(false);
}

void cMeta::SetReportedState(uint8_t ReportedState) {
    Status.ReportedState = ReportedState;
    SinkDecoderStatus(Status);
}

void cMeta::SetDecoderIsPresent(bool Present) {
    if (!Present) InitData(DRS_NOT_PRESENT);
}

void cMeta::SetCrcEnable(bool Enable) {
    CrcEnable = Enable;
    if (!Enable) ResetCrcCount();
}

void cMeta::ResetCrcCount() {
    CrcCount = 0;
    LastPublishedCrcCount = 0;
    SinkNewCrc(0);
}

bool cMeta::CloseUARTPort() { return cProt::GetInstance()->CloseUARTPort(); }
bool cMeta::ReopenUARTPort() { return cProt::GetInstance()->ReopenUARTPort(); }

void cMeta::PublishMetadata() {
    // Without a difference the emblems are not recalculated and the sink is not called.
    if (*pMetadataList == *pPublishedList) return;
    *pPublishedList = *pMetadataList;
    pEmblemList->Recalculate(pPublishedList);
    SinkMetadata(pEmblemList);
}

// Falls back to program 0 when the count is unavailable or the wanted index lies beyond it: with 4
// programs, index 3 stays 3 and index 4 gives 0. cMsp::ParseDolbyE and SelectActualEProgramIndex
// use the same rule, and the three must agree or the data shown would belong to another program
// than the one decoded.
uint32_t cMeta::ChosenEProgram() {
    bool Available = false;
    uint32_t NumPrograms = pMetadataList->GetTokenValueInt(COMMON_GROUP_ID, DTC_NUM_E_PROGRAMS, &Available);
    if (!Available) return 0;
    const uint32_t Desired = GetEProgramIndexDesired();
    return NumPrograms > Desired ? Desired : 0;
}

// Returns true when a read fails. Nothing is published then, so the published list keeps its last
// good contents while the working list may be partly filled.
bool cMeta::FullUpdate(bool* pRestart, bool Forced) {
    cProt* pProt = cProt::GetInstance();
    pMetadataList->SetAllTokensUnavailable();
    uint8_t OldType = Status.StreamType;
    Status.StreamType = DST_UNKNOWN;
    if (pProt->ReadToken(&AudioTypeToken) || pProt->ReadToken(&BitDepthToken)) {
        std::printf(DOLBY_ERR "Unable to get basic metadata info.\n");
        return true;
    }
    uint32_t Type = AudioTypeToken.GetValueInt();
    // An unusable type becomes DST_UNKNOWN, which skips the stream reads below but is still
    // published, so it does not count as a miss.
    if (Type == DST_RESERVED || Type > DST_DOLBY_DIGITAL_PLUS) {
        std::printf(DOLBY_ERR "Dolby stream type is unknown: %d\n", static_cast<int>(Type));
        Type = DST_UNKNOWN;
    }
    Status.StreamType = static_cast<uint8_t>(Type);
    pMetadataList->SetTokenValue(DTC_BIT_DEPTH, BitDepthToken.GetValueInt());
    pMetadataList->SetTokenValue(DTC_AUDIO_TYPE, Type);
    Status.AssocAudioPresent = Type == DST_DOLBY_DIGITAL_PLUS;
    // A change from a coded stream to PCM asks for a restart. The first reading after InitData
    // does not, because the old type is then unknown.
    if (Type == DST_PCM && OldType != DST_PCM && OldType != DST_UNKNOWN) *pRestart = true;

    if (Type != DST_PCM && Type != DST_UNKNOWN) {
        if (pProt->GetMetadataSubset(SubsetBuffer)) {
            std::printf(DOLBY_ERR "Unable to get metadata subset blob.\n");
            return true;
        }
        // Has to come before the Dolby E branch, which takes the number of programs from the
        // tokens stored here.
        Msp.Parse(SubsetBuffer, pMetadataList, static_cast<int>(GetEProgramIndexDesired()));
    }

    bool Failed = false;
    if (Type == DST_DOLBY_E) {
        bool Available = false;
        uint32_t NumPrograms =
            pMetadataList->GetTokenValueInt(COMMON_GROUP_ID, DTC_NUM_E_PROGRAMS, &Available);
        uint32_t Program = ChosenEProgram();
        if (Available) Status.NumEPrograms = static_cast<uint8_t>(NumPrograms);
        Failed = SelectActualEProgramIndex(Available ? NumPrograms : 0);
        if (!Failed) {
            // Each program has its own group for the description: program 2 is read from
            // C1100_GROUP_DE_PROGRAM_MD + 2.
            char Text[cToken::kStringSize] = {0};
            Failed = pProt->GetParameterString(static_cast<uint8_t>(C1100_GROUP_DE_PROGRAM_MD + Program),
                                               PARAM_E_PROGRAM_DESC, Text, sizeof(Text));
            if (!Failed) pMetadataList->SetTokenValue(DTC_DESCTEXT, Text);
        }
    } else {
        Status.NumEPrograms = 0;
        if (Type == DST_DOLBY_DIGITAL_PLUS) {
            Failed = pProt->ReadToken(&SubstreamMakeupToken);
            if (!Failed)
                pMetadataList->SetTokenValue(DTC_SUBSTREAM_MAKEUP, SubstreamMakeupToken.GetValueInt() & 0xFF);
        }
    }
    if (Failed) {
        std::printf(DOLBY_ERR "Unable to get stream specific tokens.\n");
        return true;
    }
    PublishMetadata();
    SinkDecoderStatus(Status);
    UpdateClusterMessage(Forced);
    // CrcUpdate only adds to the total; the new sum reaches the sink here, at the next successful
    // full update.
    if (CrcCount != LastPublishedCrcCount) {
        LastPublishedCrcCount = CrcCount;
        SinkNewCrc(CrcCount);
    }
    return false;
}

bool cMeta::CrcUpdate() {
    // A total belongs to one stream type, so a change of type starts it again from zero.
    if (Status.StreamType != LastCrcStreamType) {
        LastCrcStreamType = Status.StreamType;
        ResetCrcCount();
    }
    uint32_t Count = 0;
    if (GetCrcCountFromDecoder(&Count, Status.StreamType)) return true;
    // GetCrcCountFromDecoder writes zero back after reading, so Count is what came in since then
    // and is added. The total wraps at 16 bits: 65530 plus 10 gives 4.
    if (Status.StreamType == DST_DOLBY_E || Status.StreamType == DST_DOLBY_DIGITAL ||
        Status.StreamType == DST_DOLBY_DIGITAL_PLUS)
        CrcCount = static_cast<uint16_t>(CrcCount + Count);
    return false;
}

bool cMeta::UpdateMetadata(bool* pRestart, bool Forced) {
    UNIT_ASSERT(pRestart != nullptr);
    *pRestart = false;
    bool FullDue = false;
    bool CrcDue = false;
    // Counting from 0, the 11th call is the first to exceed 10, so a full update is due every 11
    // calls and a CRC read every 12. A forced update leaves this counter as it is.
    if (++SubsetTicks > kFullUpdateRounds) {
        SubsetTicks = 0;
        FullDue = true;
    }
    if (++CrcTicks > kCrcRounds) {
        CrcTicks = 0;
        CrcDue = true;
    }
    bool Miss = false;
    if (FullDue || Forced) {
        if (FullUpdate(pRestart, Forced))
            Miss = true;
        else
            Misses = 0;
    }
    // Skipped after a failed full update, so one call adds at most one miss. CrcTicks is already
    // back at 0 by then, and the skipped read waits for its next turn.
    if (CrcDue && CrcEnable && !Miss && CrcUpdate()) Miss = true;
    if (!Miss) return false;
    std::printf(DOLBY_ERR "Unable to get decoder metadata.\n");
    // With a limit of 2, the third miss without a successful full update in between returns true.
    // A good CRC read alone does not clear the count.
    if (++Misses > kMaxMisses) {
        Misses = 0;
        std::printf(DOLBY_ERR "Resetting decoder.\n");
        return true;
    }
    return false;
}

// Sends a cluster message when the caller forces it or when the type, or a value the message
// carries, differs from the one remembered last time.
void cMeta::UpdateClusterMessage(bool Forced) {
    uint8_t Type = Status.StreamType;
    if (Type != LastClusterStreamType) Forced = true;
    LastClusterStreamType = Type;
    if (Type == DST_DOLBY_DIGITAL || Type == DST_DOLBY_DIGITAL_PLUS) {
        bool Available = false;
        uint32_t Acmod = pMetadataList->GetTokenValueInt(COMMON_GROUP_ID, DTC_ACMOD, &Available);
        // A missing mode counts as 2, so the message still carries a definite value.
        if (!Available) Acmod = 2;
        if (Acmod != LastClusterAcmod) Forced = true;
        LastClusterAcmod = Acmod;
        if (Forced) SinkClusterD(Acmod);
    } else if (Type == DST_DOLBY_E) {
        bool Available = false;
        uint32_t Program = ChosenEProgram();
        uint32_t Config = pMetadataList->GetTokenValueInt(COMMON_GROUP_ID, DTC_PROG_CONFIG, &Available);
        if (!Available) Config = 0;
        if (Program != LastClusterProgram || Config != LastClusterConfig) Forced = true;
        LastClusterProgram = Program;
        LastClusterConfig = Config;
        if (Forced) SinkClusterE(Config, Program);
    } else if (Forced) {
        // DST_UNKNOWN ends here as well as PCM, so an unknown stream is reported with the PCM
        // message.
        SinkClusterPcm();
    }
}
