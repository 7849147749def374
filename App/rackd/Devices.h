#pragma once
// The hardware manager's device set: builds and starts the audio, clock and
// FPGA devices, runs the audio path's state machines every 10 ms, and the
// operations that touch several devices at once.

#include <cstdint>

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

class cDevices {
public:
    static cDevices* GetInstance();
    static void DeleteInstance();

    // True on failure of the audio clock, the regenerator or the DAC.
    bool Init();
    void Update();
    void SetDesiredRoute(uint8_t MixerIndex, SysInputTypes_e Type, uint8_t Channel, OutputAssignments_e Output);
    void SetOuputRoutesFromDz(const OutputAssignments_e Assignments[10]);
    void MuteAllOutputs();
    void MuteAllOutputsImmediately();
    void UnmuteAllOutputs();
    void ResyncAllDevices();
    bool AllAudioDevicesAreInSync();
    void SetDevicesForAudioClockUnlocked();
    void SetBalance(Balance_e Balance);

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
    bool InDolbyZoomMode;

private:
    cDevices();
    ~cDevices();
    static cDevices* pInstance;
};
