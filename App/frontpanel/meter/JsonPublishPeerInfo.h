/*
 * Declares the sending side of this board: each method turns one panel action into one published
 * message.
 */
#pragma once
// Everything this board tells the main board and the other meter board, on
// its own port 5591.

#include <QObject>
#include <cstdint>

#include "FpSharedRecords.h"

class cZmqQtPublisher;

class cJsonPublishPeerInfo : public QObject {
    Q_OBJECT
public:
    explicit cJsonPublishPeerInfo(QObject* pParent = nullptr);

    // Not created here. It must be set before any Publish call, and must outlive the last one.
    cZmqQtPublisher* pPub = nullptr;

    void PublishMute(const uint8_t* pMutes, int StartIndex, int EndIndex);
    void PublishToneSettings(const ToneControl_s* pTone, int Display);
    void PublishSetFlatTone(bool SetFlat);
    void PublishDolbyZoomPair(int Pair);
    void PublishSetPage(int PageId);
    void PublishDolbyFpControl(bool CrcReset);
    void PublishSoloChannel(int ChannelId, bool Soloed);
    // For callers that also know the route and meter number; the receiver tells the forms apart by
    // the keys present.
    void PublishSoloChannel(int ChannelId, bool Soloed, int RouteInfo, int MeterNumber);
    void PublishSoloCluster(int ClusterId, bool Soloed);
    void PublishClusterMuteInfo(int ClusterId, bool Muted);
    void PublishSetLoudnessMeters(bool Next);
    void PublishLoudnessCluster(int ClusterId);
};
