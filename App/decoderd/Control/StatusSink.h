#pragma once
// Where the module operations, the metadata polling and the state machine send
// what other programs are to hear: the status publisher installs itself here.
// Until it has, nothing is sent.

#include <cstdint>

struct DecodingStatus_s;
struct DolbyModuleInfo_s;
class cEmblemList;

struct DecoderStatusSink_s {
    void (*pUpdateState)(uint32_t ReportedState);
    void (*pPublishState)();
    void (*pUpdateStatus)(const DecodingStatus_s& Status);
    void (*pClusterD)(uint32_t Acmod);
    void (*pClusterE)(uint32_t Config, uint32_t ProgramIndex);
    void (*pClusterPcm)();
    void (*pNewCrc)(uint32_t Count);
    void (*pUpdateMetadata)(const cEmblemList* pList);
    void (*pVersion)(const DolbyModuleInfo_s& Info);
};
void DecoderSetStatusSink(const DecoderStatusSink_s& Sink);

// Each hands its record to the installed sink.
void SinkDecoderState(uint32_t ReportedState);
void SinkPublishDecoderState();
void SinkDecoderStatus(const DecodingStatus_s& Status);
void SinkClusterD(uint32_t Acmod);
void SinkClusterE(uint32_t Config, uint32_t ProgramIndex);
void SinkClusterPcm();
void SinkNewCrc(uint32_t Count);
void SinkMetadata(const cEmblemList* pList);
void SinkVersion(const DolbyModuleInfo_s& Info);
