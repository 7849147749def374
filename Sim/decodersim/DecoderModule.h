#pragma once
// Model of the decoder module behind the serial line: its parameter table,
// its reset and boot, the stream it decodes and the faults a test asks for.

#include <jansson.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Sim {

class DecoderModule {
public:
    enum class Phase { Unplugged, Reset, Booting, Running };

    DecoderModule();

    // The "decoder" object of board.json (null: the defaults).
    void Configure(const json_t* pDescription);
    // Control lines and time.
    void Step(bool Enable, uint64_t NowMs);
    bool NoError() const { return CurrentPhase == Phase::Running && !ForceError; }
    bool Present() const { return IsPresent; }
    // The serial line is connected (the module may run without it).
    bool LineConnected() const { return IsPresent && LineIsConnected; }
    Phase GetPhase() const { return CurrentPhase; }

    // Bytes from the line; the reply bytes (if any) are appended to pOut.
    void Receive(const uint8_t* pData, size_t NumBytes, std::vector<uint8_t>* pOut);

    bool GetParameter(uint8_t Group, uint8_t Index, uint32_t* pValue) const;
    std::string DescribeJson() const;
    uint32_t GetCommandCount() const { return CommandCount; }

private:
    struct Parameter {
        uint32_t Value;
        std::string Text;
        bool IsString;
        bool Writeable;
    };
    void ResetParameters();
    void HandleFrame(const uint8_t* pFrame, size_t NumBytes, std::vector<uint8_t>* pOut);
    void Reply(uint8_t Sequence, uint8_t Command, const std::vector<uint8_t>& Payload,
               std::vector<uint8_t>* pOut);
    std::vector<uint8_t> MetadataSubset() const;
    void ProgramRecord(uint8_t* pRecord, unsigned Program) const;
    uint32_t StreamAudioType() const;

    std::map<uint16_t, Parameter> Parameters;
    std::vector<uint8_t> Pending;
    Phase CurrentPhase;
    bool IsPresent;
    bool LineIsConnected;
    bool ForceError;
    bool LastEnable;
    uint64_t BootDoneMs;
    uint32_t BootMs;
    uint32_t CommandCount;
    // The stream.
    std::string Stream;
    uint32_t BitDepth, Programs, Config, FrameRate, Acmod, Dialnorm, Bsmod, Lfe, CMixLev, SurMixLev,
        DataRateCode, DataRateKbps, SubstreamMakeup, Firmware;
    // Faults, armed when the description changes.
    uint32_t StrayBytes, Timeouts, RejectChecksums;
    // A burst lands on the stream's counter when it is next read, so a read and its clearing never lose it.
    uint32_t PendingCrcErrors;
    std::string LastFaults;
};

}  // namespace Sim
