/*
 * Declares a listener that keeps its mute array and tone record between messages and signals
 * pointers to them, so receivers see later changes unless they copy.
 */
#pragma once
// Subscriber of one meter board's port 5591: its mutes, tone settings, Dolby
// requests, page changes, solo actions and loudness cluster choice.

#include <Contracts/Wire.h>

#include <cstdint>

#include "MenuListener.h"
#include "MenuRecords.h"

class cJsonParsePageInfo;

class cJsonParsePeerBase : public cMenuListener {
    Q_OBJECT
public:
    explicit cJsonParsePeerBase(QObject* pParent = nullptr);
    void SetupAndRun(const char* pMeterBoardAddress, const char* pPort = Wire::Ports::Peer.pText);

signals:
    void sigNewMutePublish(uint8_t* pMutes, int StartIndex, int EndIndex);
    void sigPeerToneInfo(ToneControl_s* pTone, int Display);
    void sigDolbyPair(const char* pText);
    void sigSetMetersPage(const char* pText);
    void sigSetFPControl(const char* pText);
    void sigSwitchPageModule(int PageId);
    void sigChannelSolo(int ChannelId, bool Soloed, int Route, int MeterNumber);
    void sigClusterSolo(int ClusterId, bool Soloed);
    void sigSetLoudClusterToWeb(int ClusterId);

protected:
    void HandleTopic(const char* pTopic, const char* pText) override;

private:
    // Created in the constructor as a child of this object, so Qt deletes it and no destructor is
    // needed for it.
    cJsonParsePageInfo* m_pPageInfo;
    uint8_t m_Mutes[16];
    ToneControl_s m_Tone{};
};
