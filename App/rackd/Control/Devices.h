#pragma once
// The hardware manager's device set: builds and starts the audio, clock and
// FPGA devices, runs the audio path's state machines every 10 ms, and the
// operations that touch several devices at once.

#include <cstdint>

#include "AudioOutputs.h"
#include "DolbyInputTypes.h"
#include "RackdTypes.h"

class cAudioClock;
class cClockReGen;
class cAsrc;
class cGpio;
class cGpioExpA;
class cDac;
class cFpgaMatrix;
class cFpgaMisc;
class cFpgaOutMix;
class cMixChanSet;
class cAmpInterface;
class cFpgaDecoder;
class cDolbyDetect;

class cDevices final : public iAudioOutputs {
public:
    static cDevices* GetInstance();
    static void DeleteInstance();

    // True on failure of the audio clock, the regenerator or the DAC.
    bool Init();
    void Update();
    void SetDesiredRoute(uint8_t MixerIndex, SysInputTypes_e Type, uint8_t Channel,
                         OutputAssignments_e Output);
    void SetOuputRoutesFromDz(const OutputAssignments_e Assignments[10]);
    void MuteAllOutputs() override;
    void MuteAllOutputsImmediately() override;
    void UnmuteAllOutputs() override;
    void ResyncAllDevices() override;
    bool AllAudioDevicesAreInSync() override;
    void SetDevicesForAudioClockUnlocked() override;
    bool InitFpga() override;
    bool WriteRoutingTables() override;
    void SetBalance(Balance_e Balance);
    // The decoder's source; a change is written under mute by the routing.
    void SetDolbyInput(DolbyInputTypes_e Type, uint8_t Pair);
    // The ten decoder outputs to the monitor, from the pair feeding mixer
    // channel 2 x PairIndex.
    void EnterDolbyZoom(uint8_t PairIndex);
    void SetupDolbyZoomRouting(DolbyInputTypes_e Type, uint8_t Pair);

    cAudioClock* pAudioClock;
    cClockReGen* pClockReGen;
    cAsrc* pAsrc;
    cGpio* pPinAsrcUnlock;
    cGpio* pPinAdcEnable;
    cGpioExpA* pExpA;
    cDac* pHpXlrDac;
    cFpgaMatrix* pMatrix;
    cFpgaMisc* pMisc;
    cFpgaOutMix* pOutMix;
    cMixChanSet* pMixChanSet;
    cAmpInterface* pAmps;
    cFpgaDecoder* pDolby;
    cDolbyDetect* pDolbyDetect;
    bool InDolbyZoomMode;

private:
    cDevices();
    ~cDevices();
    static cDevices* pInstance;
};
