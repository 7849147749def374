#pragma once
// The unit's audio clock and the clocking and routing state machine: every
// clock, matrix or output change happens under mute, and nothing is heard
// until the unit status is "Ok".

#include <cstdint>

#include "AudioOutputs.h"
#include "RackdTypes.h"
#include "Timer.h"

class cClockGen;
class cPllCs2k;

enum teClockingRoutingState : uint8_t {
    CRS_UNKNOWN = 0,
    CRS_WAIT_FOR_SYS_OK = 1,
    CRS_REROUTE_DESIRED = 2,
    CRS_WAITING_FOR_OP_MUTES = 3,
    CRS_WAITING_FOR_CHANNEL_MUTES = 4,
    CRS_OP_MUTED = 5,
    CRS_REROUTE_COMPLETE = 6,
    CRS_WAITING_FOR_PLL_MUTE = 7,
    CRS_WAITING_FOR_MCS_LOCK = 8,
    CRS_MCS_LOCKED = 9,
    CRS_SET_PLL = 10,
    CRS_WAIT_FOR_PLL_LOCK = 11,
    CRS_PLL_IS_LOCKED = 12,
    CRS_RESYNC_DEVICES = 13,
    CRS_WAITING_FOR_DEVICES = 14,
    CRS_SYS_DEVICE_LOCKED = 15,
    CRS_MUTE_FOR_OUTPUT_REROUTE = 16,
    CRS_WAIT_FOR_MUTE = 17,
    CRS_REROUTE_OUTPUTS = 18,
    CRS_BEGIN_OUTPUT_UNMUTE = 19,
    CRS_WAIT_FOR_OUTPUT_UNMUTE = 20,
    CRS_NORMAL_OPERATION = 21,
    CRS_NUM_STATES = 22,
};

class cAudioClock {
public:
    static cAudioClock* GetInstance();
    static void DeleteInstance();

    bool Init();
    void SetAudioClock(SystemClockType_e Type, uint8_t Channel);
    void UpdateClockingRoutingState();
    bool AudioClockSourceIsLocked();

    SystemClockType_e AudioClockType;
    teClockingRoutingState ClockingRoutingState;
    uint8_t AudioClockChannel;
    cTimer StateWaitTimer;
    bool MatrixUpdateNeeded;
    bool OutputUpdateNeeded;
    cPllCs2k* pPll;
    double LastSdiLinesPerSecond;

    static cClockGen* pClockGen;
    // The outputs the state machine mutes and resyncs (the device set).
    static void SetOutputs(iAudioOutputs* pNew) { pOutputs = pNew; }
    static iAudioOutputs* Outputs() { return pOutputs; }

private:
    cAudioClock();
    ~cAudioClock();
    bool SetCs2k();
    bool SdiClockSourceIsLocked();
    void UpdateMetaStates(teClockingRoutingState& State);
    void FallBackToRerouteComplete(teClockingRoutingState& State);
    static cAudioClock* pInstance;
    static iAudioOutputs* pOutputs;
};
