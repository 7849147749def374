/*
 * Turns the FPGA's one bit per input pair into one flag per mixer channel. UpdateInputsInUse
 * records which pairs the matrix uses, and Update applies that stored mask each time, so it has to
 * run again after a routing change. Update then drops channels whose detection is not valid, hands
 * the flags to the mixer channels and collects them for the next publication.
 */
#include "DolbyDetect.h"

#include <Platform/UnitAssert.h>

#include <cstring>

#include "AudioClock.h"
#include "ExitHandlers.h"
#include "FpgaDecoder.h"
#include "FpgaDolbyDetect.h"
#include "FpgaMatrix.h"
#include "MixChanSet.h"
#include "UnitState.h"

static constexpr uint32_t DETECT_PUBLISH_MS = 1000;

cDolbyDetect* cDolbyDetect::pDd = nullptr;
cFpgaDecoder* cDolbyDetect::pDecoder = nullptr;
cFpgaDolbyDetect* cDolbyDetect::pFDolbyDetect = nullptr;
cMixChanSet* cDolbyDetect::pMcs = nullptr;
cFpgaMatrix* cDolbyDetect::pMatrix = nullptr;

cDolbyDetect* cDolbyDetect::GetInstance() {
    if (pDd == nullptr) {
        pDd = new cDolbyDetect();
        pDecoder = cFpgaDecoder::GetInstance();
        pFDolbyDetect = cFpgaDolbyDetect::GetInstance();
        pMcs = cMixChanSet::GetInstance();
        pMatrix = cFpgaMatrix::GetInstance();
        RegisterExitHandler(&cDolbyDetect::DeleteInstance);
    }
    return pDd;
}

void cDolbyDetect::DeleteInstance() {
    delete pDd;
    pDd = nullptr;
}

cDolbyDetect::cDolbyDetect()
    : InputInUseFlags(0),
      DolbyInputDetectFlags(0),
      MixerBitstreamFlags(0),
      BsDetectValidFlags(0),
      SystemStatus(SS_UNKNOWN),
      ThrottleTimer(DETECT_PUBLISH_MS),
      Dds{},
      ClusterNumbers{},
      AccumulatedFlags(0) {
    ThrottleTimer.Stop();
}

// Both channels of a pair share a bit: SDI A uses bits 0 to 7, SDI B starts at 8 and AES at 16.
// SDI B channel 5 gives bit 10, AES channel 2 gives bit 17. Other inputs give 0 and so never count
// as a bit stream.
uint32_t cDolbyDetect::GetDolbyInputFlag(uint8_t MixerIndex) {
    SysInputTypes_e Type = SIT_UNKNOWN;
    uint8_t Channel = 0;
    pMatrix->GetInputTypeAndChannel(MixerIndex, &Type, &Channel);
    switch (Type) {
        case SIT_SDI_A:
            return 1u << (Channel / 2);
        case SIT_SDI_B:
            return 1u << (8 + Channel / 2);
        case SIT_AES:
            return 1u << (16 + Channel / 2);
        default:
            return 0;
    }
}

void cDolbyDetect::UpdateInputsInUse() {
    InputInUseFlags = 0;
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++) InputInUseFlags |= GetDolbyInputFlag(i);
    DolbyInputDetectFlags = pFDolbyDetect->ReadBsDetectSfpAes() & InputInUseFlags;
}

void cDolbyDetect::SetClusterNumbers(const uint8_t* pNewClusterNumbers) {
    UNIT_ASSERT(__null != pNewClusterNumbers);
    // Copies one byte per mixer channel, so the caller must supply the full array but need not
    // keep it.
    memcpy(ClusterNumbers, pNewClusterNumbers, sizeof(ClusterNumbers));
}

void cDolbyDetect::UpdateLockBits() {
    BsDetectValidFlags = 0;
    // On the internal clock no channel counts as valid; the flags are already cleared, so none
    // stay from the tick before.
    if (cAudioClock::GetInstance()->AudioClockType == SCT_INTERNAL) return;
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++)
        if (pMcs->DolbyDetectIsValid(i))
            BsDetectValidFlags = static_cast<uint16_t>(BsDetectValidFlags | (1u << i));
}

void cDolbyDetect::RecreateBsFlags() {
    MixerBitstreamFlags = 0;
    for (uint8_t i = 0; i < NUM_MIXER_CHANNELS; i++) {
        if ((BsDetectValidFlags & (1u << i)) == 0) continue;
        if ((GetDolbyInputFlag(i) & DolbyInputDetectFlags) != 0)
            MixerBitstreamFlags = static_cast<uint16_t>(MixerBitstreamFlags | (1u << i));
    }
}

// Both channels of a pair must be detected and share a cluster number other than 0. With clusters
// 1 1 1 1 2 2 and all six detected, channels 0, 1, 4 and 5 become zoomable; 2 and 3 do not, since
// channel 1 is already in cluster 1.
void cDolbyDetect::ApplyZoomableStatus(DolbyDetectStatus_e Status[NUM_MIXER_CHANNELS],
                                       const uint8_t Clusters[NUM_MIXER_CHANNELS]) {
    for (int k = 0; k < NUM_MIXER_CHANNELS / 2; k++) {
        const int a = 2 * k;
        const int b = a + 1;
        if (Status[a] != DDS_DOLBY_DETECTED || Status[b] != DDS_DOLBY_DETECTED) continue;
        if (Clusters[a] == 0 || Clusters[b] != Clusters[a]) continue;
        // Only the pair that opens its cluster.
        if (k != 0 && Clusters[a - 1] == Clusters[a]) continue;
        Status[a] = DDS_ZOOMABLE;
        Status[b] = DDS_ZOOMABLE;
    }
}

void cDolbyDetect::DecideZoomableStatus() {
    // Otherwise the channels keep the plain detected status.
    if (SystemStatus != SS_OK || !pDecoder->GetDolbyDecoderIsPresent()) return;
    ApplyZoomableStatus(Dds, ClusterNumbers);
}

void cDolbyDetect::PrepPubData() {
    // Runs every tick, ahead of the timer check, so a stream seen in a single tick still shows in
    // the next publication.
    AccumulatedFlags = static_cast<uint16_t>(AccumulatedFlags | MixerBitstreamFlags);
    if (!ThrottleTimer.HasTimedOut()) return;
    for (int i = 0; i < NUM_MIXER_CHANNELS; i++)
        Dds[i] = (AccumulatedFlags & (1u << i)) != 0 ? DDS_DOLBY_DETECTED : DDS_PCM;
    // Has to follow the loop, which resets the zoomable marks of the last publication.
    DecideZoomableStatus();
    DolbyDetectSendStatus(Dds);
    AccumulatedFlags = 0;
    ThrottleTimer.Restart(DETECT_PUBLISH_MS);
}

void cDolbyDetect::Update() {
    SystemStatus = GetUnitStatus();
    DolbyInputDetectFlags = pFDolbyDetect->ReadBsDetectSfpAes() & InputInUseFlags;
    UpdateLockBits();
    RecreateBsFlags();
    pMcs->SetDolbyDetectStatus(MixerBitstreamFlags);
    PrepPubData();
}
