/*
 * Builds small JSON objects from panel actions and publishes each under its topic. Every public
 * method passes a topic, a set of error texts and a lambda to Send, which creates the object, lets
 * the lambda fill it, dumps it to text, publishes it and frees it. The publisher pPub must be set
 * before the first call.
 */
#include "JsonPublishPeerInfo.h"

#include <Contracts/Wire.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/UnitAssert.h"
#include "ZmqQtListenerBase.h"
#include "ZmqQtPublisher.h"

namespace {
// The error texts for one kind of message: one for a failed dump, one for a failed key.
struct ErrorLines_s {
    const char* pDumpFailed;
    const char* pKeyFailed;
};
const ErrorLines_s SoloLines = {"Setting Solo Web Cluster.", "Sending Solo Web Cluster message."};
const ErrorLines_s MuteClusterLines = {"Setting Web Cluster Mute Info.", "Sending Web Cluster Mute message."};
const ErrorLines_s MuteLines = {"Creating Web Preset Recall string.", "Sending Preset Recall message."};
const ErrorLines_s FlatLines = {"Setting Tone to Flat.", "Sending Tone to Flat message."};
const ErrorLines_s DolbyLines = {"Setting Dolby Pair.", "Sending Dolby Pair message."};

// Builds one message: Fill sets the keys and reports whether any failed.
template <typename Fill>
void Send(cZmqQtPublisher* pPub, const char* pTopic, const ErrorLines_s& Lines, Fill&& FillKeys) {
    // pPub starts as null and is set from outside, so publishing too early stops here.
    UNIT_ASSERT(nullptr != pPub);
    json_t* pObject = json_object();
    UNIT_ASSERT(nullptr != pObject);
    // The lambda returns true on failure, not on success.
    const bool KeyFailed = FillKeys(pObject);
    char* pText = json_dumps(pObject, 0);
    if (pText == nullptr) {
        printf(ZQT_ERROR "%s\n", Lines.pDumpFailed);
    } else {
        // A failed key doesn't hold the message back: it goes out with the keys that were set, and
        // the error line follows below.
        pPub->sltZmqPublish(pTopic, pText);
    }
    if (KeyFailed) printf(ZQT_ERROR "%s\n", Lines.pKeyFailed);
    // json_dumps hands its text to the caller, so it is freed here, after publishing. free accepts
    // the null of a failed dump.
    free(pText);
    json_decref(pObject);
}

// Returns true on failure, so results can be gathered with |=. json_object_set_new takes over the
// new value even when it fails, so nothing needs releasing here.
bool SetInt(json_t* pObject, const char* pKey, int Value) {
    return json_object_set_new(pObject, pKey, json_integer(Value)) != 0;
}

bool SetBool(json_t* pObject, const char* pKey, bool Value) {
    return json_object_set_new(pObject, pKey, json_boolean(Value)) != 0;
}
}  // namespace

cJsonPublishPeerInfo::cJsonPublishPeerInfo(QObject* pParent) : QObject(pParent) {}

// pMutes must hold 16 entries: the whole array is sent whatever the range, and the two indexes
// travel beside it for the receiver to apply.
void cJsonPublishPeerInfo::PublishMute(const uint8_t* pMutes, int StartIndex, int EndIndex) {
    Send(pPub, Wire::Panels::PeerMuteTopic, MuteLines, [&](json_t* pObject) {
        json_t* pArray = json_array();
        UNIT_ASSERT(nullptr != pArray);
        bool Failed = false;
        for (int i = 0; i < 16; ++i) Failed |= json_array_append_new(pArray, json_integer(pMutes[i])) != 0;
        // The object takes over the array here, so the json_decref in Send frees both.
        Failed |= json_object_set_new(pObject, "MuteArray", pArray) != 0;
        Failed |= SetInt(pObject, "StartIndex", StartIndex);
        Failed |= SetInt(pObject, "EndIndex", EndIndex);
        return Failed;
    });
}

void cJsonPublishPeerInfo::PublishToneSettings(const ToneControl_s* pTone, int Display) {
    Send(pPub, Wire::Panels::PeerToneTopic, SoloLines, [&](json_t* pObject) {
        bool Failed = SetInt(pObject, "TrebleDb", pTone->TrebleDb);
        Failed |= SetInt(pObject, "BassDb", pTone->BassDb);
        Failed |= SetInt(pObject, "DelayMs", pTone->DelayMs);
        Failed |= SetInt(pObject, "Display", Display);
        Failed |= SetBool(pObject, "AlwaysOn", pTone->AlwaysOn);
        Failed |= SetBool(pObject, "LowCutOn", pTone->LowCutOn);
        Failed |= SetBool(pObject, "Save", pTone->Save);
        Failed |= SetBool(pObject, "OriginFromFP", pTone->OriginFromFP);
        // SpeakerMute is copied into a buffer one byte longer and zeroed, because json_string
        // needs a terminating zero and the field itself may be filled to its last byte.
        char Mute[sizeof pTone->SpeakerMute + 1] = {};
        memcpy(Mute, pTone->SpeakerMute, sizeof pTone->SpeakerMute);
        // json_string returns null for text that isn't valid UTF-8. The set then fails, and the
        // message goes out without this key.
        Failed |= json_object_set_new(pObject, "SpeakerMute", json_string(Mute)) != 0;
        return Failed;
    });
}

void cJsonPublishPeerInfo::PublishSetFlatTone(bool SetFlat) {
    Send(pPub, Wire::Panels::PeerFlatTopic, FlatLines,
         [&](json_t* pObject) { return SetBool(pObject, "SetFlat", SetFlat); });
}

void cJsonPublishPeerInfo::PublishDolbyZoomPair(int Pair) {
    Send(pPub, Wire::Panels::PeerDolbyPairTopic, DolbyLines,
         [&](json_t* pObject) { return SetInt(pObject, "Pair", Pair); });
}

void cJsonPublishPeerInfo::PublishSetPage(int PageId) {
    // The key text may be null only because the lambda below always returns false, so Send never
    // prints it.
    const ErrorLines_s PageLines = {" - creating JSON string.", nullptr};
    Send(pPub, Wire::Panels::PeerPageModuleTopic, PageLines, [&](json_t* pObject) {
        const int Result = json_object_set_new(pObject, "PageId", json_integer(PageId));
        if (Result != 0) printf(ZQT_ERROR " PublishSetPage - creating json object. \n");
        // Unlike the other messages, a failed key is asserted here, since a page change carries
        // nothing but its PageId.
        UNIT_ASSERT(0 == Result);
        return false;
    });
}

// Goes out under a decoder topic rather than a panel one, through the same publisher.
void cJsonPublishPeerInfo::PublishDolbyFpControl(bool CrcReset) {
    Send(pPub, Wire::Decoder::FpControlTopic, DolbyLines,
         [&](json_t* pObject) { return SetBool(pObject, "CrcReset", CrcReset); });
}

void cJsonPublishPeerInfo::PublishSoloChannel(int ChannelId, bool Soloed) {
    Send(pPub, Wire::Panels::SoloChannelTopic, SoloLines, [&](json_t* pObject) {
        bool Failed = SetInt(pObject, "ChannelId", ChannelId);
        Failed |= SetBool(pObject, "ChannelSolo", Soloed);
        return Failed;
    });
}

// Same topic as the shorter overload, with two more keys. LayoutText::ReadPeerChannelSolo reads
// only the id and the solo state, so it takes both forms.
void cJsonPublishPeerInfo::PublishSoloChannel(int ChannelId, bool Soloed, int RouteInfo, int MeterNumber) {
    Send(pPub, Wire::Panels::SoloChannelTopic, SoloLines, [&](json_t* pObject) {
        bool Failed = SetInt(pObject, "ChannelId", ChannelId);
        Failed |= SetBool(pObject, "ChannelSolo", Soloed);
        Failed |= SetInt(pObject, "RouteInfo", RouteInfo);
        Failed |= SetInt(pObject, "MeterNumber", MeterNumber);
        return Failed;
    });
}

void cJsonPublishPeerInfo::PublishSoloCluster(int ClusterId, bool Soloed) {
    Send(pPub, Wire::Panels::SoloClusterTopic, SoloLines, [&](json_t* pObject) {
        bool Failed = SetInt(pObject, "ClusterId", ClusterId);
        Failed |= SetBool(pObject, "ClusterSolo", Soloed);
        return Failed;
    });
}

// Writes the state as "ClusterMuteStatus", under a topic of its own apart from the solo messages.
void cJsonPublishPeerInfo::PublishClusterMuteInfo(int ClusterId, bool Muted) {
    Send(pPub, Wire::Panels::MuteClusterTopic, MuteClusterLines, [&](json_t* pObject) {
        bool Failed = SetInt(pObject, "ClusterId", ClusterId);
        Failed |= SetBool(pObject, "ClusterMuteStatus", Muted);
        return Failed;
    });
}

// Sends only the step flag; a particular cluster is sent by PublishLoudnessCluster under a
// different topic.
void cJsonPublishPeerInfo::PublishSetLoudnessMeters(bool Next) {
    Send(pPub, Wire::Panels::EventLoudnessClusterTopic, SoloLines,
         [&](json_t* pObject) { return SetBool(pObject, "Next", Next); });
}

void cJsonPublishPeerInfo::PublishLoudnessCluster(int ClusterId) {
    Send(pPub, Wire::Panels::SetLoudPeerClusterTopic, SoloLines,
         [&](json_t* pObject) { return SetInt(pObject, "ClusterId", ClusterId); });
}
