// Reader of the decoder manager's state and cluster layout (port 5600).
#include "ParseDolby.h"

#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Contracts/Wire.h"
#include "Devices.h"
#include "FpgaDecoder.h"
#include "JsonParseUtils.h"
#include "Loudness.h"
#include "MeterStates.h"
#include "PresetParser.h"
#include "ReaderUtils.h"

// Each channel takes one bit of mlDolbyChannels, so this must not exceed the width of that mask.
static constexpr int DECODER_CHANNELS = 10;

static zloop_t* pDolbyLoop = nullptr;
static zsock_t* pDolbySub = nullptr;

// Gives each meter the number of the cluster that holds it, counted from 1 by position in the
// array. If the second entry covers meters 3 to 5, those three get cluster number 2. Entries past
// PRESET_MAX_CLUSTERS are ignored.
static void ReadZoomClusters(json_t* pRoot, cLoudness* pLu) {
    json_t* pClusters = JsonGetArray("Clusters", pRoot);
    if (pClusters == nullptr) {
        printf("HWM_DBY_ER: Preset contained no cluster data.  All channels muted.\n");
        return;
    }
    const size_t Count = json_array_size(pClusters);
    if (Count == 0) {
        printf("HWM_DBY_ER: Cluster array is empty.  All channels muted.\n");
        return;
    }
    for (size_t Index = 0; Index < Count && Index < PRESET_MAX_CLUSTERS; Index++) {
        json_t* pCluster = json_array_get(pClusters, Index);
        int First = 0, Last = 0;
        bool Muted = true;
        // A refused entry is skipped but still uses up its number, so the clusters after it keep
        // the numbers of their positions.
        if (ReadClusterMeters(pCluster, "HWM_DBY_ER: ", &First, &Last, &Muted)) continue;
        for (int m = First; m <= Last; m++) pLu->SetClusterNumbers(m, static_cast<int>(Index + 1));
    }
}

// Rebuilds the loudness and meter setup from one cluster layout. Outside Dolby zoom mode the
// layout is ignored and nothing is touched.
static void ParseZoomCluster(const char* pText) {
    cDevices* pDevices = cDevices::GetInstance();
    if (!pDevices->InDolbyZoomMode) return;
    cLoudness* pLu = cLoudness::GetInstance();
    cMeterStates* pMeterStates = cMeterStates::GetInstance();
    // Replaces any earlier command before the meter configuration is cleared, so that command is
    // not left standing while the tables are rebuilt.
    pLu->mLuCmd = LU_CMD_WAIT4CONF;
    pLu->ResetMeterConf();
    json_t* pRoot = pText != nullptr ? JsonConvertStringToObject(pText) : nullptr;
    json_t* pSpeakers = JsonGetArray("Speaker", pRoot);
    if (pSpeakers == nullptr) {
        printf("HWM_DBY_ER: Dolby cluster message was invalid or did not contain speaker assignments.\n");
    } else {
        // The loop below only adds bits, so the former layout has to be cleared first.
        pMeterStates->mlDolbyChannels = 0;
        pMeterStates->mlValidDolbyData = 0;
        OutputAssignments_e Assignments[DECODER_CHANNELS];
        // A short array leaves the remaining channels on "None".
        for (int i = 0; i < DECODER_CHANNELS; i++) {
            // json_array_get gives null past the end and json_is_string is false for null, so a
            // missing entry and one that is not a string both become "None".
            const json_t* pName = json_array_get(pSpeakers, static_cast<size_t>(i));
            uint32_t SpeakerType = 0;
            Assignments[i] = ParseOutputAssignmentString(
                json_is_string(pName) ? json_string_value(pName) : "None", &SpeakerType);
            pLu->SetChannelNumbers(i + 1, i + 1);
            pLu->SetSpeakerType(i + 1, static_cast<int>(SpeakerType));
            // Bit i stands for channel i + 1: a speaker on channel 3 sets 1 << 2, which is 4.
            if (SpeakerType != 0) pMeterStates->mlDolbyChannels |= 1u << i;
        }
        pDevices->SetOuputRoutesFromDz(Assignments);
    }
    // Runs even when the speaker list was refused, so a fault in the cluster list is reported too.
    ReadZoomClusters(pRoot, pLu);
    json_decref(pRoot);
    // The program is selected before the command that has it processed is set.
    pLu->SelectProgNo(1);
    pLu->mLuCmd = LU_CMD_PROCESS_PROGRAM;
}

// pText may be null when the message had no text frame; pTopic goes straight to strcmp and must
// not be null. Messages on other topics are ignored in silence.
void ParseDolbyMessage(const char* pTopic, const char* pText) {
    cFpgaDecoder* pDecoder = cFpgaDecoder::GetInstance();
    if (strcmp(pTopic, Wire::Decoder::OutputValidTopic) == 0) {
        // Only the decoder state depends on a decoder being present; the cluster layout depends on
        // zoom mode instead.
        if (!pDecoder->DecoderPresent) return;
        json_t* pRoot = pText != nullptr ? JsonConvertStringToObject(pText) : nullptr;
        if (pRoot == nullptr || !json_is_object(pRoot)) {
            printf("HWM_DBY_ER: Dolby message is not a JSON object.\n");
            json_decref(pRoot);
            return;
        }
        // The state string is used before pRoot is released, and nothing here frees it separately.
        pDecoder->SetDecoderState(JsonGetString("DecoderState", pRoot));
        json_decref(pRoot);
    } else if (strcmp(pTopic, Wire::Decoder::ClusterTopic) == 0) {
        ParseZoomCluster(pText);
    }
}

int DolbyCallback(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    // Passing null keeps a missing text frame apart from an empty one.
    ParseDolbyMessage(Topic.c_str(), HasText ? Text.c_str() : nullptr);
    return 0;
}

void DolbyListenerCreate(zloop_t* pLoop, const char* pAddress) {
    UNIT_ASSERT(__null != pLoop);
    pDolbyLoop = pLoop;
    static const tsTopic Topics[] = {{Wire::Decoder::OutputValidTopic}, {Wire::Decoder::ClusterTopic}};
    char Endpoint[64];
    // A null address is replaced by empty text because printing null with %s is undefined.
    snprintf(Endpoint, sizeof(Endpoint), "tcp://%s:%s", pAddress != nullptr ? pAddress : "",
             Wire::Ports::Decoder.pText);
    pDolbySub = ZmqCreateListener(pLoop, Endpoint, LCT_CONNECT, DolbyCallback, 2, Topics, nullptr);
}

void DolbyListenerDestroy() { DestroyListener(pDolbyLoop, &pDolbySub); }
