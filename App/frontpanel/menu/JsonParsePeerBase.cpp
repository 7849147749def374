/*
 * Translates the messages of a peer meter board into signals, choosing the branch by topic text.
 * Dolby pair and FpControl payloads go on unread; mutes, tone, solo and loudness cluster are read
 * by MenuText first and signalled only if that succeeds. A page change takes two ways:
 * cJsonParsePageInfo parses it and its signal is forwarded, and the raw text is signalled too.
 */
#include "JsonParsePeerBase.h"

#include <Contracts/Wire.h>

#include <cstdio>
#include <cstring>

#include "JsonParsePageInfo.h"
#include "MenuText.h"

// A PANELMENU_B build leaves the two solo topics out of its list, though their branches in
// HandleTopic are still compiled.
cJsonParsePeerBase::cJsonParsePeerBase(QObject* pParent)
    : cMenuListener(pParent,
#ifdef PANELMENU_B
                    {Wire::Panels::PeerMuteTopic, Wire::Panels::PeerToneTopic,
                     Wire::Panels::PeerDolbyPairTopic, Wire::Panels::PeerPageModuleTopic,
                     Wire::Decoder::FpControlTopic, Wire::Panels::SetLoudPeerClusterTopic},
#else
                    {Wire::Panels::PeerMuteTopic, Wire::Panels::PeerToneTopic,
                     Wire::Panels::PeerDolbyPairTopic, Wire::Panels::PeerPageModuleTopic,
                     Wire::Decoder::FpControlTopic, Wire::Panels::SoloChannelTopic,
                     Wire::Panels::SoloClusterTopic, Wire::Panels::SetLoudPeerClusterTopic},
#endif
                    "Metadata message returned null elements.",
                    "Unable to connect signal to slot in cJsonParsePeerBase()."),
      m_pPageInfo(new cJsonParsePageInfo(this)) {
    // The array has no initialiser, so without this its 16 bytes would be indeterminate until
    // messages fill them.
    memset(m_Mutes, 1, sizeof m_Mutes);
    // Signal to signal: listeners connect to this object and need not know the page reader behind
    // it.
    connect(m_pPageInfo, &cJsonParsePageInfo::sigSwitchPageModule, this,
            &cJsonParsePeerBase::sigSwitchPageModule);
}

void cJsonParsePeerBase::SetupAndRun(const char* pMeterBoardAddress, const char* pPort) {
    Start(pMeterBoardAddress, pPort, 50, false);
}

void cJsonParsePeerBase::HandleTopic(const char* pTopic, const char* pText) {
    if (strcmp(pTopic, Wire::Panels::PeerMuteTopic) == 0) {
        int Start = 0, End = 0;
        // The receiver gets the start of the whole array plus the reported range, not a pointer to
        // element Start.
        if (MenuText::ReadPeerMute(pText, m_Mutes, &Start, &End)) emit sigNewMutePublish(m_Mutes, Start, End);
    } else if (strcmp(pTopic, Wire::Panels::PeerToneTopic) == 0) {
        int Display = 0;
        if (MenuText::ReadToneInfo(pText, &m_Tone, &Display)) emit sigPeerToneInfo(&m_Tone, Display);
    } else if (strcmp(pTopic, Wire::Panels::PeerDolbyPairTopic) == 0) {
        emit sigDolbyPair(pText);
    } else if (strcmp(pTopic, Wire::Panels::PeerPageModuleTopic) == 0) {
        // Parsing comes first, so with direct connections a page switch raised by it arrives
        // before sigSetMetersPage.
        m_pPageInfo->ParsePageInfo(pText);
        emit sigSetMetersPage(pText);
    } else if (strcmp(pTopic, Wire::Decoder::FpControlTopic) == 0) {
        emit sigSetFPControl(pText);
    } else if (strcmp(pTopic, Wire::Panels::SoloChannelTopic) == 0) {
        int Channel = 0, Route = 0, Meter = 0;
        bool Solo = false;
        if (MenuText::ReadChannelSolo(pText, &Channel, &Solo, &Route, &Meter))
            emit sigChannelSolo(Channel, Solo, Route, Meter);
    } else if (strcmp(pTopic, Wire::Panels::SoloClusterTopic) == 0) {
        int Cluster = 0;
        bool Solo = false;
        if (MenuText::ReadClusterSolo(pText, &Cluster, &Solo)) emit sigClusterSolo(Cluster, Solo);
    } else if (strcmp(pTopic, Wire::Panels::SetLoudPeerClusterTopic) == 0) {
        int32_t Id = 0;
        if (MenuText::ReadLoudnessClusterId(pText, &Id)) emit sigSetLoudClusterToWeb(Id);
    } else {
        printf(WEBBASE_ERROR "Peer Communication  - Unhandled topic: %s\n", pTopic);
    }
}
