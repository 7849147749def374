#pragma once
// Which mixer channels carry a bit stream: the FPGA's pair bits mapped
// through the input matrix, told to the mixer channels every tick, and
// published once a second with the pairs the decoder could zoom into.

#include <cstdint>

#include "DolbyDetectSink.h"
#include "DolbyDetectStatus.h"
#include "RackdTypes.h"
#include "Timer.h"
#include "ZmqUtils.h"

class cFpgaDecoder;
class cFpgaDolbyDetect;
class cMixChanSet;
class cFpgaMatrix;
class cAudioClock;

class cDolbyDetect {
public:
    static cDolbyDetect* GetInstance();
    static void DeleteInstance();

    uint32_t GetDolbyInputFlag(uint8_t MixerIndex);
    void UpdateInputsInUse();
    void SetClusterNumbers(const uint8_t* pNewClusterNumbers);
    void Update();

    // The zoom decision alone, from statuses, cluster numbers and whether a
    // decoder may be used now.
    static void ApplyZoomableStatus(DolbyDetectStatus_e Dds[NUM_MIXER_CHANNELS],
                                    const uint8_t ClusterNumbers[NUM_MIXER_CHANNELS]);

    uint32_t InputInUseFlags;
    uint32_t DolbyInputDetectFlags;
    uint16_t MixerBitstreamFlags;
    uint16_t BsDetectValidFlags;
    teSystemStatus SystemStatus;
    cTimer ThrottleTimer;
    DolbyDetectStatus_e Dds[NUM_MIXER_CHANNELS];
    uint8_t ClusterNumbers[NUM_MIXER_CHANNELS];

private:
    cDolbyDetect();
    void UpdateLockBits();
    void RecreateBsFlags();
    void PrepPubData();
    void DecideZoomableStatus();

    uint16_t AccumulatedFlags;
    static cDolbyDetect* pDd;
    static cFpgaDecoder* pDecoder;
    static cFpgaDolbyDetect* pFDolbyDetect;
    static cMixChanSet* pMcs;
    static cFpgaMatrix* pMatrix;
};
