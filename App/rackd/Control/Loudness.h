#pragma once
// Ties the measured programme, the measurement configuration and the
// start/stop commands together and streams the loudness samples.

#include <cstdint>

#include "Timer.h"

enum LuState_e {
    LU_STATE_INIT = 0,
    LU_STATE_WAITING_FOR_SYSOK = 1,
    LU_STATE_WAIT_FOR_VALID_CONF = 2,
    LU_STATE_PROCESS_CONF = 3,
    LU_STATE_WAIT_FOR_LOCK = 4,
    LU_STATE_STOPPED = 5,
    LU_STATE_PAUSED = 6,
    LU_STATE_PROCESSING = 7,
    LU_STATE_ENTER_ERROR = 8,
    LU_STATE_NOT_SUPPORTED = 9,
    LU_STATE_NUM_STATES = 10,
};

enum LuCmd_e {
    LU_CMD_NONE = 0,
    LU_CMD_STOP = 1,
    LU_CMD_PAUSE = 2,
    LU_CMD_START = 3,
    LU_CMD_PLAY = 4,
    LU_CMD_RESET = 5,
    LU_CMD_PRINT = 6,
    LU_CMD_WAIT4CONF = 7,
    LU_CMD_PROCESS_PROGRAM = 8,
    LU_CMD_PROCESS_LUCONF = 9,
    LU_CMD_NUM_STATES = 10,
};

enum teLoudModes {
    LOUD_MODE_CONTINUOUS = 0,
    LOUD_MODE_START_STOP = 1,
};

enum LoudWinType_e {
    LOUD_WIN_MOMENTARY = 0,
    LOUD_WIN_SHORT_TERM = 1,
    LOUD_WIN_CUSTOM = 2,
};

constexpr uint32_t LOUDNESS_WAIT_FOR_LOCK_MS = 1600;

// The measurement configuration as it is sent.
struct LoudnessConf_s {
    teLoudModes Mode;
    LoudWinType_e WinType;
    uint32_t LuWinTime;
    uint32_t LraWinTime;
    bool OriginFromFp;
};

// Where the state machine's samples, programme, commands and configuration go.
// The publisher installs itself; without one nothing is sent.
class iLoudnessPublisher {
public:
    virtual void Data(uint16_t TruePeak, uint64_t Sample) = 0;
    virtual void ClusterNo(uint32_t Cluster, bool Origin) = 0;
    virtual void Command(LuCmd_e Cmd, bool Origin) = 0;
    virtual void Configuration(const LoudnessConf_s& Conf) = 0;

protected:
    ~iLoudnessPublisher() = default;
};

void LoudnessSetPublisher(iLoudnessPublisher* pPublisher);

class cFpgaLoudness;

class cLoudness {
public:
    static cLoudness* GetInstance();
    static void DeleteInstance();

    void UpdateLoudness();

    // Programme set-up. Each setter reports a value out of range and keeps
    // the table as it was (true).
    void ResetMeterConf();
    bool SetChannelNumbers(int MeterNo, int ChannelNo);
    bool SetClusterNumbers(int MeterNo, int ClusterNo);
    bool SetSpeakerType(int MeterNo, int SpeakerType);
    void AutoSelectValidPrograms();
    bool SelectProgNo(uint32_t Program);
    bool ProgramHasMeters(uint32_t Program) const;

    uint64_t GetLoudnessSample();
    uint16_t GetTruePeak();

    uint32_t mlSelectProgNo;
    bool mOriginFromFp4Cmd;
    bool mOriginFromFp4Conf;
    bool mOriginFromFp4Prog;
    bool mbValidConf;
    LuState_e mLuState;
    LuCmd_e mLuCmd;
    teLoudModes mLuMode;
    uint32_t mlDefaultClusterNo;
    LoudWinType_e mLuWinType;
    uint32_t mlLuWinTime;
    uint32_t mlLraWinTime;
    uint32_t mMeter2Channel[16];
    uint32_t mMeter2Cluster[16];
    uint32_t mMeter2SpeakerType[16];
    cFpgaLoudness* pFpgaLu;
    cTimer StateTimer;

private:
    cLoudness();
    void HandleSuperstates();
    void ProcessBlocks();
    static cLoudness* pInstance;
};
