#pragma once
// Everything the decoder manager tells other programs, on one publisher
// bound on port 5600: state, decoding status, cluster layout, CRC count,
// metadata display values and the module's versions.

#include <Contracts/Wire.h>
#include <czmq.h>

#include <cstdint>
#include <string>

struct DecodingStatus_s;
struct DolbyModuleInfo_s;
class cEmblemList;

constexpr const char* kDecoderStatusPort = Wire::Ports::Decoder.pText;
// The version goes out once a second at most this many times in the process's life.
constexpr uint32_t kVersionSends = 10;

void PublishStatusCreate(const char* pEth0Address);
// The same on any endpoint (tests bind in-process).
void PublishStatusCreateAt(const char* pEndpoint);
void PublishStatusDestroy();
// The every-second job's share: after a bind, the kept state, status, layout and
// metadata go out again once, when the subscribers have had time to connect.
void PublishResendAfterBind();

void UpdateDecoderState(uint32_t ReportedState);
void PublishDecoderState();
void UpdateDecoderStatus(const DecodingStatus_s& Status);
void PublishDecoderStatus();
void SetClusterD(uint32_t Acmod);
void SetClusterE(uint32_t Config, uint32_t ProgramIndex);
void SetClusterPcm();
void PublishCluster();
void PublishNewCrc(uint32_t Count);
void UpdateMetadataMessage(const cEmblemList* pList);
void PublishMetadata();
void CreateVersionMessage(const DolbyModuleInfo_s& Info);
void PublishVersionMessage();
const char* GetBitstreamTypeString(uint32_t Type);

// The texts as last built (empty before the first), for tests.
const std::string& GetStateText();
const std::string& GetStatusText();
const std::string& GetClusterText();
const std::string& GetMetadataText();
const std::string& GetVersionText();
