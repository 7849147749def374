/*
 * Forwards each record to the matching callback of the one installed sink, and drops it when that
 * callback is null.
 */
#include "StatusSink.h"

// Constant-initialised, so a sink installed during start-up finds it ready.
static DecoderStatusSink_s Sink = {};

// Copies the pointers, so the caller's struct need not outlive the call. The whole set is
// replaced: a member left null silences its kind of record, even if an earlier sink had it.
void DecoderSetStatusSink(const DecoderStatusSink_s& NewSink) { Sink = NewSink; }

void SinkDecoderState(uint32_t ReportedState) {
    if (Sink.pUpdateState != nullptr) Sink.pUpdateState(ReportedState);
}

void SinkPublishDecoderState() {
    if (Sink.pPublishState != nullptr) Sink.pPublishState();
}

void SinkDecoderStatus(const DecodingStatus_s& Status) {
    if (Sink.pUpdateStatus != nullptr) Sink.pUpdateStatus(Status);
}

void SinkClusterD(uint32_t Acmod) {
    if (Sink.pClusterD != nullptr) Sink.pClusterD(Acmod);
}

void SinkClusterE(uint32_t Config, uint32_t ProgramIndex) {
    if (Sink.pClusterE != nullptr) Sink.pClusterE(Config, ProgramIndex);
}

void SinkClusterPcm() {
    if (Sink.pClusterPcm != nullptr) Sink.pClusterPcm();
}

void SinkNewCrc(uint32_t Count) {
    if (Sink.pNewCrc != nullptr) Sink.pNewCrc(Count);
}

void SinkMetadata(const cEmblemList* pList) {
    if (Sink.pUpdateMetadata != nullptr) Sink.pUpdateMetadata(pList);
}

void SinkVersion(const DolbyModuleInfo_s& Info) {
    if (Sink.pVersion != nullptr) Sink.pVersion(Info);
}
