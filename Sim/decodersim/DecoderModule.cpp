/*
 * Plays the decoder module's end of a framed serial protocol. Configure takes the stream's values
 * and the faults from JSON, Step drives the phase from the enable line and the clock, and Receive
 * cuts incoming bytes into frames for HandleFrame, which answers from the Parameters table or from
 * the stream fields. Stream values enter that table only in Step, so Step has to run after
 * Configure before a parameter read can show them. Bytes that arrive in a phase other than Running
 * are dropped.
 */
#include "DecoderModule.h"

#include <cstdio>
#include <cstring>

#include "C1100Frame.h"
#include "SerdesBuffer.h"

namespace Sim {

namespace {
// The group sits in the high byte, so the map sorts by group and then by index: group 12, index 25
// gives 0x0C19.
uint16_t Id(uint8_t Group, uint8_t Index) { return static_cast<uint16_t>(Group << 8 | Index); }

// Anything but a JSON integer counts as absent, so "8" in quotes and 8.0 both give Default. A null
// pObject does too, which is how Configure(nullptr) sets the defaults.
uint32_t Number(const json_t* pObject, const char* pKey, uint32_t Default) {
    const json_t* pValue = json_object_get(pObject, pKey);
    return json_is_integer(pValue) ? static_cast<uint32_t>(json_integer_value(pValue)) : Default;
}

// Most significant byte first: 4711 (0x1267) goes out as 00 00 12 67.
void PutU32(std::vector<uint8_t>* pOut, uint32_t Value) {
    for (int Shift = 24; Shift >= 0; Shift -= 8) pOut->push_back(static_cast<uint8_t>(Value >> Shift));
}

// Writeable settings and their values after a reset.
struct Setting {
    uint8_t Group, Index;
    uint32_t Value;
};
// ResetParameters enters these rows as writeable numbers, and a set command can change no others.
// 12.24 and 12.41 are the CRC error counters that HandleFrame adds to.
const Setting kSettings[] = {
    {0, 0, 0},   {0, 4, 1},   {0, 5, 1},   {0, 6, 1},   {4, 0, 0},   {12, 1, 0},  {12, 7, 0},
    {12, 16, 0}, {12, 17, 0}, {12, 18, 0}, {12, 24, 0}, {12, 33, 1}, {12, 34, 1}, {12, 35, 0},
    {12, 41, 0}, {20, 1, 2},  {20, 2, 2},  {20, 3, 2},  {20, 4, 2},  {20, 5, 2},  {24, 5, 1},
};
}  // namespace

DecoderModule::DecoderModule()
    : CurrentPhase(Phase::Reset),
      IsPresent(true),
      ForceError(false),
      LastEnable(false),
      BootDoneMs(0),
      BootMs(2500),
      CommandCount(0),
      BitDepth(2),
      Programs(8),
      Config(10),
      FrameRate(3),
      Acmod(7),
      Dialnorm(27),
      Bsmod(0),
      Lfe(1),
      CMixLev(1),
      SurMixLev(2),
      DataRateCode(14),
      DataRateKbps(640),
      SubstreamMakeup(0),
      Firmware(0x1234),
      StrayBytes(0),
      Timeouts(0),
      RejectChecksums(0),
      PendingCrcErrors(0) {
    // Has to come before ResetParameters, which copies Firmware into the table. It also gives
    // LineIsConnected its first value, as the list above has none for it.
    Configure(nullptr);
    ResetParameters();
}

// May be called again at any time. The table is not touched here: a new bit depth shows after the
// next Step, a new firmware number only after the next ResetParameters.
void DecoderModule::Configure(const json_t* pD) {
    // Only a literal false unplugs the module or its line, and only a literal true forces the
    // error. A missing key or another type, such as 0, leaves the module present, connected and
    // free of the forced error.
    IsPresent = !json_is_false(json_object_get(pD, "present"));
    LineIsConnected = !json_is_false(json_object_get(pD, "line"));
    ForceError = json_is_true(json_object_get(pD, "error"));
    BootMs = Number(pD, "boot_ms", 2500);
    const char* pStream = json_string_value(json_object_get(pD, "stream"));
    Stream = pStream ? pStream : "dolby_e";
    BitDepth = Number(pD, "bit_depth", 2);
    // The masks cut each value to the width of its field in the metadata bytes. A bsmod of 9
    // becomes 1; unmasked, 9 << 4 would also set the top bit, which carries Lfe.
    Programs = Number(pD, "programs", 8) & 0xF;
    Config = Number(pD, "config", 10) & 0x3F;
    FrameRate = Number(pD, "frame_rate", 3) & 0xF;
    Acmod = Number(pD, "acmod", 7) & 7;
    Dialnorm = Number(pD, "dialnorm", 27) & 0x1F;
    Bsmod = Number(pD, "bsmod", 0) & 7;
    Lfe = Number(pD, "lfe", 1) & 1;
    CMixLev = Number(pD, "cmixlev", 1) & 3;
    SurMixLev = Number(pD, "surmixlev", 2) & 3;
    DataRateCode = Number(pD, "data_rate_code", 14) & 0x1F;
    DataRateKbps = Number(pD, "data_rate_kbps", 640) & 0xFFFF;
    SubstreamMakeup = Number(pD, "substream_makeup", 0);
    Firmware = Number(pD, "firmware", 0x1234);
    // Fault counts are armed again only when they change.
    json_t* pFaults =
        json_pack("{s:O?,s:O?,s:O?,s:O?}", "stray_bytes", json_object_get(pD, "stray_bytes"), "timeouts",
                  json_object_get(pD, "timeouts"), "reject_checksums",
                  json_object_get(pD, "reject_checksums"), "crc_errors", json_object_get(pD, "crc_errors"));
    // Sorted keys and compact form make equal fault settings give equal text, whatever their order
    // in the description.
    char* pText = pFaults ? json_dumps(pFaults, JSON_SORT_KEYS | JSON_COMPACT) : nullptr;
    std::string Faults = pText ? pText : "";
    free(pText);
    json_decref(pFaults);
    // Without this test a reload that changes only bit_depth would arm used-up faults again. A
    // change to one of the four values arms all of them.
    if (Faults != LastFaults) {
        LastFaults = Faults;
        StrayBytes = Number(pD, "stray_bytes", 0);
        Timeouts = Number(pD, "timeouts", 0);
        RejectChecksums = Number(pD, "reject_checksums", 0);
        // Added, not assigned, so a burst that has not been read yet is kept and counted with the
        // new one.
        PendingCrcErrors += Number(pD, "crc_errors", 0);
    }
    // A module plugged in again starts from Reset and must boot before it answers. Otherwise the
    // phase is left alone, so a reload does not disturb a running module.
    if (!IsPresent)
        CurrentPhase = Phase::Unplugged;
    else if (CurrentPhase == Phase::Unplugged)
        CurrentPhase = Phase::Reset;
}

// Rebuilds the whole table, so settings written over the line are lost, as they are when Step sees
// the enable line drop.
void DecoderModule::ResetParameters() {
    Parameters.clear();
    for (const Setting& S : kSettings) Parameters[Id(S.Group, S.Index)] = {S.Value, "", false, true};
    Parameters[Id(2, 0)] = {0x1100, "", false, false};
    Parameters[Id(2, 1)] = {Firmware, "", false, false};
    Parameters[Id(2, 3)] = {3, "", false, false};
    Parameters[Id(2, 4)] = {0, "C1100-000123", true, false};
    Parameters[Id(2, 5)] = {4711, "", false, false};
    // These three entries only need to exist: Step overwrites their zeros whenever the module is
    // present.
    Parameters[Id(4, 16)] = {0, "", false, false};
    Parameters[Id(4, 23)] = {0, "", false, false};
    Parameters[Id(12, 25)] = {0, "", false, false};
    // Gives groups 84 to 91, index 40, the texts "Programme 1" to "Programme 8".
    for (unsigned P = 0; P < 8; ++P) {
        char Text[32];
        std::snprintf(Text, sizeof(Text), "Programme %u", P + 1);
        Parameters[Id(static_cast<uint8_t>(84 + P), 40)] = {0, Text, true, false};
    }
}

// Must be called regularly, since the phase moves only here and in Configure, by at most one
// transition per call. Even with a boot_ms of 0 one call enters Booting and a later one Running.
void DecoderModule::Step(bool Enable, uint64_t NowMs) {
    if (!IsPresent) {
        CurrentPhase = Phase::Unplugged;
        LastEnable = Enable;
        return;
    }
    if (!Enable) {
        // Done once on the way into Reset, not at each poll while the line stays low.
        if (CurrentPhase != Phase::Reset) ResetParameters();
        CurrentPhase = Phase::Reset;
        // Half a frame from before the reset would otherwise be joined to the first bytes after
        // the next boot.
        Pending.clear();
    } else if (!LastEnable || CurrentPhase == Phase::Reset) {
        // Reached on a rising edge, and also when the line is already high but Configure has just
        // put the module back into Reset.
        CurrentPhase = Phase::Booting;
        // With BootMs 2500 and a start at 1000, a Step at 3499 still finds the module booting and
        // one at 3500 sets it running.
        BootDoneMs = NowMs + BootMs;
    } else if (CurrentPhase == Phase::Booting && NowMs >= BootDoneMs) {
        CurrentPhase = Phase::Running;
    }
    LastEnable = Enable;
    // What the stream shows, refreshed for every read.
    Parameters[Id(4, 16)].Value = StreamAudioType();
    Parameters[Id(4, 23)].Value = BitDepth;
    Parameters[Id(12, 25)].Value = SubstreamMakeup;
}

uint32_t DecoderModule::StreamAudioType() const {
    if (Stream == "dolby_e") return 1;
    if (Stream == "dd") return 2;
    if (Stream == "ddp") return 4;
    return 0;  // PCM, or nothing at all
}

// Leaves *pValue untouched when the entry is missing. CRC errors still pending are not included,
// because only a read over the line adds them to the counter.
bool DecoderModule::GetParameter(uint8_t Group, uint8_t Index, uint32_t* pValue) const {
    auto It = Parameters.find(Id(Group, Index));
    if (It == Parameters.end()) return false;
    *pValue = It->second.Value;
    return true;
}

// Input may come in pieces of any size: an incomplete frame waits in Pending for the next call,
// and one call can answer several frames.
void DecoderModule::Receive(const uint8_t* pData, size_t NumBytes, std::vector<uint8_t>* pOut) {
    if (CurrentPhase != Phase::Running) return;  // nobody listens
    Pending.insert(Pending.end(), pData, pData + NumBytes);
    for (;;) {
        // Resynchronise on the sync word.
        size_t Start = 0;
        // Stops while up to three bytes remain, as they may begin a sync word: 11 22 0B 77 0B
        // loses its first two bytes and keeps 0B 77 0B.
        while (Start + 4 <= Pending.size() && !(Pending[Start] == 0x0B && Pending[Start + 1] == 0x77 &&
                                                Pending[Start + 2] == 0x0B && Pending[Start + 3] == 0x74))
            ++Start;
        if (Start > 0) Pending.erase(Pending.begin(), Pending.begin() + static_cast<long>(Start));
        if (Pending.size() < 8) return;
        uint32_t Length =
            static_cast<uint32_t>(Pending[4] << 24 | Pending[5] << 16 | Pending[6] << 8 | Pending[7]);
        // An impossible length means this was no real frame start. Dropping one byte lets the
        // search find a later sync word instead of waiting for bytes that never come. The lower
        // limit makes a frame at least 12 + 4 = 16 bytes, so HandleFrame can index bytes 8 and 9.
        if (Length < 12 || Length > kC1100BufferSize) {
            Pending.erase(Pending.begin());
            continue;
        }
        if (Pending.size() < Length + 4) return;
        std::vector<uint8_t> Frame(Pending.begin(), Pending.begin() + Length + 4);
        Pending.erase(Pending.begin(), Pending.begin() + Length + 4);
        HandleFrame(Frame.data(), Frame.size(), pOut);
    }
}

void DecoderModule::Reply(uint8_t Sequence, uint8_t Command, const std::vector<uint8_t>& Payload,
                          std::vector<uint8_t>* pOut) {
    cSerdesBuffer Buf(kC1100BufferSize);
    C1100BuildReply(&Buf, Sequence, Command, Payload.data(), static_cast<uint32_t>(Payload.size()));
    // Each reply uses up one stray byte, placed in front of it: a count of 2 puts 0x5A before the
    // next two replies.
    if (StrayBytes > 0) {
        --StrayBytes;
        pOut->push_back(0x5A);
    }
    pOut->insert(pOut->end(), Buf.GetStartPointer(), Buf.GetStartPointer() + Buf.GetNumBytesInBuffer());
}

void DecoderModule::HandleFrame(const uint8_t* F, size_t NumBytes, std::vector<uint8_t>* pOut) {
    ++CommandCount;
    // The frame is swallowed without a reply, yet it has already been counted in CommandCount.
    if (Timeouts > 0) {
        --Timeouts;
        return;
    }
    uint8_t Sequence = F[8];
    uint8_t Command = F[9];
    uint16_t Crc = static_cast<uint16_t>(F[NumBytes - 2] << 8 | F[NumBytes - 1]);
    // The CRC is the last two bytes, high byte first, and is left out of its own calculation. An
    // armed rejection refuses a frame even when its CRC is right.
    if (RejectChecksums > 0 || Crc != c1100CalculateCrc(F, static_cast<uint32_t>(NumBytes - 2))) {
        if (RejectChecksums > 0) --RejectChecksums;
        Reply(Sequence, C1100_REPLY_CHECKSUM_REJECTED, {}, pOut);
        return;
    }
    const uint8_t* P = F + kC1100HeaderSize;
    size_t PayloadSize = NumBytes - kC1100HeaderSize - kC1100CrcSize;
    if (Command == C1100_CMD_GET_METADATA_SUBSET) {
        Reply(Sequence, C1100_REPLY_METADATA_SUBSET, MetadataSubset(), pOut);
        return;
    }
    // Three payload bytes are the least that is accepted, which covers the group and index read
    // below.
    if ((Command != C1100_CMD_GET_PARAMETER && Command != C1100_CMD_SET_PARAMETER) || PayloadSize < 3) {
        Reply(Sequence, static_cast<uint8_t>(Command | 0x80), {C1100_STATUS_UNRECOGNIZED_COMMAND, 0, 0},
              pOut);
        return;
    }
    uint8_t Group = P[0];
    uint8_t Index = P[1];
    auto It = Parameters.find(Id(Group, Index));
    std::vector<uint8_t> Out;
    if (It == Parameters.end()) {
        Reply(Sequence, static_cast<uint8_t>(Command | 0x80), {C1100_STATUS_NOT_FOUND, Group, Index}, pOut);
        return;
    }
    Parameter& Par = It->second;
    if (Command == C1100_CMD_SET_PARAMETER) {
        uint8_t Status = C1100_STATUS_OK;
        // The new value lies in payload bytes 7 to 10, high byte first, hence the minimum of 11.
        // The type is checked first, so a text entry gives TYPE_INVALID although it is read-only
        // too.
        if (PayloadSize < 11 || Par.IsString)
            Status = C1100_STATUS_TYPE_INVALID;
        else if (!Par.Writeable)
            Status = C1100_STATUS_NOT_WRITEABLE;
        else
            Par.Value = static_cast<uint32_t>(P[7] << 24 | P[8] << 16 | P[9] << 8 | P[10]);
        Reply(Sequence, C1100_REPLY_SET_PARAMETER, {Status, Group, Index}, pOut);
        return;
    }
    // The counter is 12.41 for Dolby E and 12.24 for other streams. With 3 in the table and 2
    // pending, this read returns 5, and so does the next one.
    if (Group == 12 && Index == (Stream == "dolby_e" ? 41 : 24)) {
        Par.Value += PendingCrcErrors;
        PendingCrcErrors = 0;
    }
    // For 4.23 with a bit depth of 2 the reply holds the status, 4, 23, 5, then 00 00 00 04 and 00
    // 00 00 02.
    Out = {C1100_STATUS_OK, Group, Index, static_cast<uint8_t>(Par.IsString ? 7 : 5)};
    PutU32(&Out, Par.IsString ? 64 : 4);
    if (Par.IsString) {
        Out.insert(Out.end(), Par.Text.begin(), Par.Text.end());
        Out.push_back(0);
    } else {
        PutU32(&Out, Par.Value);
    }
    Reply(Sequence, C1100_REPLY_GET_PARAMETER, Out, pOut);
}

// Fills the first ten bytes of R only; the caller must have cleared the rest.
void DecoderModule::ProgramRecord(uint8_t* R, unsigned Program) const {
    // Each Dolby E programme carries its own dialogue level, so a reader can tell them apart.
    uint32_t Level = (Dialnorm + Program) > 31 ? 31 : Dialnorm + Program;
    // The defaults give 1 << 7 | 0 << 4 | 1 << 2 | 2 = 0x86. With Dialnorm 27 the levels of the
    // eight programmes are 27, 28, 29, 30 and then 31 four times, the most that five bits hold.
    R[0] = static_cast<uint8_t>(Lfe << 7 | Bsmod << 4 | CMixLev << 2 | SurMixLev);
    R[1] = static_cast<uint8_t>(Acmod << 5 | Level);
    R[2] = static_cast<uint8_t>(1 << 6 | 25 << 1 | 1);  // large room, 105 dB SPL, production info present
    R[3] = static_cast<uint8_t>(0 << 5 | DataRateCode);
    R[4] = static_cast<uint8_t>(1 << 7 | 3 << 3 | 4);  // extended info 1: Lt/Rt levels
    R[5] = static_cast<uint8_t>(1 << 6 | 4 << 3 | 4);  // Lt/Rt preferred, Lo/Ro levels
    R[6] = static_cast<uint8_t>(1 << 7 | 1 << 5 | 0);  // extended info 2, not EX encoded, both profiles on
    R[7] = static_cast<uint8_t>(1 << 6 | 1 << 4 | 1 << 3 | 1 << 2);
    R[8] = 1;
    R[9] = 2;
}

// Byte 0 tells the reader which layout follows, and byte 1 stays 0. The sizes are 146 bytes for
// Dolby E, 14 for dd, 44 for ddp and 2 for the rest.
std::vector<uint8_t> DecoderModule::MetadataSubset() const {
    std::vector<uint8_t> Data;
    if (Stream == "dolby_e") {
        // A 16-byte block for the whole stream comes first, then eight records of 16 bytes, the
        // last starting at offset 130.
        Data.assign(2 + 16 + 8 * 16, 0);
        Data[0] = 1;
        uint8_t* P = Data.data() + 2;
        P[2] = static_cast<uint8_t>(Config << 2);
        P[3] = static_cast<uint8_t>(Programs << 4 | FrameRate);
        for (unsigned Prog = 0; Prog < 8; ++Prog) ProgramRecord(P + 16 + Prog * 16, Prog);
    } else if (Stream == "dd") {
        Data.assign(2 + 12, 0);
        Data[0] = 2;
        Data[3] = 0;  // 48 kHz
        ProgramRecord(Data.data() + 4, 0);
        // ProgramRecord left 0x5C here, and the mask keeps 0x40 of it.
        Data[4 + 7] &= 0x60;  // the filter bits belong to Dolby E
    } else if (Stream == "ddp") {
        Data.assign(2 + 42, 0);
        Data[0] = 3;
        uint8_t* P = Data.data() + 2;
        // High byte first: 640 is sent as 02 80.
        P[2] = static_cast<uint8_t>(DataRateKbps >> 8);
        P[3] = static_cast<uint8_t>(DataRateKbps);
        P[20] = static_cast<uint8_t>(0 << 6 | Lfe << 1);
        P[21] = static_cast<uint8_t>(Acmod << 5);
        P[22] = static_cast<uint8_t>(Dialnorm << 3 | 1);
        P[23] = 1;
        P[26] = static_cast<uint8_t>(1 << 6 | 3 << 3 | 4);
        P[27] = static_cast<uint8_t>(4 << 5 | 4 << 2);
        P[38] = static_cast<uint8_t>(Bsmod << 4 | 1 << 3);
        P[39] = static_cast<uint8_t>(1 << 6 | 1 << 3 | 1 << 1);
        P[40] = static_cast<uint8_t>(25 << 1 | 1);
        P[41] = 2;
    } else {
        Data.assign(2, 0);  // PCM subset: type 0
    }
    return Data;
}

std::string DecoderModule::DescribeJson() const {
    // Indexed by the number of the Phase, so the order must match that enum.
    static const char* const kPhases[] = {"unplugged", "reset", "booting", "running"};
    json_t* pRoot = json_object();
    json_object_set_new(pRoot, "phase", json_string(kPhases[static_cast<int>(CurrentPhase)]));
    json_object_set_new(pRoot, "commands", json_integer(CommandCount));
    json_t* pParams = json_object();
    for (const auto& Entry : Parameters) {
        // Read-only entries are left out, which also keeps text entries from being printed as
        // numbers.
        if (!Entry.second.Writeable) continue;
        char Key[16];
        std::snprintf(Key, sizeof(Key), "%u.%u", Entry.first >> 8, Entry.first & 0xFF);
        json_object_set_new(pParams, Key, json_integer(Entry.second.Value));
    }
    json_object_set_new(pRoot, "parameters", pParams);
    char* pText = json_dumps(pRoot, JSON_SORT_KEYS | JSON_COMPACT);
    std::string Text = pText ? pText : "{}";
    free(pText);
    json_decref(pRoot);
    return Text;
}

}  // namespace Sim
