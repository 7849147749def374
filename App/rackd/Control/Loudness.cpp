/*
 * Runs the loudness measurement as a state machine that reads blocks from the FPGA and hands
 * results and commands to an installed publisher. UpdateLoudness is the periodic entry: it first
 * lets HandleSuperstates act on the pending mLuCmd, then does the work of the current state. The
 * meter tables and the selected programme are filled in by the setters and reach the FPGA when
 * LU_STATE_PROCESS_CONF is served. From there the machine waits for normal routing or a timeout
 * and then processes blocks.
 */
#include "Loudness.h"

#include <Platform/UnitAssert.h>

#include <cstdio>

#include "ExitHandlers.h"
#include "FpgaLoudness.h"
#include "UnitState.h"

static iLoudnessPublisher* pLoudnessPublisher = nullptr;

// The publisher is borrowed, not owned. With null installed, messages are dropped while the state
// machine runs on unchanged.
void LoudnessSetPublisher(iLoudnessPublisher* pPublisher) { pLoudnessPublisher = pPublisher; }

// The state machine's messages, handed to the installed publisher.
namespace {
// Goes through the getters rather than the FPGA object, so both values are 0 while routing is not
// normal.
void PublishLoudnessData(cLoudness* pLu) {
    if (pLoudnessPublisher != nullptr) pLoudnessPublisher->Data(pLu->GetTruePeak(), pLu->GetLoudnessSample());
}

void PublishLoudnessClusterNo(uint32_t Cluster, bool Origin) {
    if (pLoudnessPublisher != nullptr) pLoudnessPublisher->ClusterNo(Cluster, Origin);
}

void PublishLoudnessCommand(LuCmd_e Cmd, bool Origin) {
    if (pLoudnessPublisher != nullptr) pLoudnessPublisher->Command(Cmd, Origin);
}

void PublishLoudnessConfiguration(cLoudness* pLu) {
    if (pLoudnessPublisher == nullptr) return;
    const LoudnessConf_s Conf = {pLu->mLuMode, pLu->mLuWinType, pLu->mlLuWinTime, pLu->mlLraWinTime,
                                 pLu->mOriginFromFp4Conf};
    pLoudnessPublisher->Configuration(Conf);
}
}  // namespace

cLoudness* cLoudness::pInstance = nullptr;

cLoudness* cLoudness::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cLoudness();
        RegisterExitHandler(&cLoudness::DeleteInstance);
    }
    return pInstance;
}

void cLoudness::DeleteInstance() {
    delete pInstance;
    pInstance = nullptr;
}

cLoudness::cLoudness()
    : mlSelectProgNo(0),
      mOriginFromFp4Cmd(false),
      mOriginFromFp4Conf(false),
      mOriginFromFp4Prog(false),
      mbValidConf(false),
      mLuState(LU_STATE_INIT),
      mLuCmd(LU_CMD_NONE),
      mLuMode(LOUD_MODE_CONTINUOUS),
      mlDefaultClusterNo(1),
      mLuWinType(LOUD_WIN_MOMENTARY),
      mlLuWinTime(3),
      mlLraWinTime(9),
      mMeter2Channel{},
      mMeter2Cluster{},
      mMeter2SpeakerType{},
      pFpgaLu(cFpgaLoudness::GetInstance()) {}

// Zero marks a meter as having no cluster; SetClusterNumbers accepts only 1 to 16, so a real
// assignment cannot be mistaken for it.
void cLoudness::ResetMeterConf() {
    mbValidConf = false;
    mlSelectProgNo = 0;
    for (int m = 0; m < 16; m++) mMeter2Channel[m] = mMeter2Cluster[m] = mMeter2SpeakerType[m] = 0;
}

// Meters count from 1 for the caller and from 0 in the tables: meter 16 is stored at index 15.
// True means the input was refused and the old entry kept.
bool cLoudness::SetChannelNumbers(int MeterNo, int ChannelNo) {
    if (MeterNo <= 0 || MeterNo > 16 || ChannelNo < 0 || ChannelNo > 256) {
        printf("HWM_LU_ER: Meter %d channel %d out of range; ignored.\n", MeterNo, ChannelNo);
        return true;
    }
    mMeter2Channel[MeterNo - 1] = static_cast<uint32_t>(ChannelNo);
    return false;
}

bool cLoudness::SetClusterNumbers(int MeterNo, int ClusterNo) {
    if (MeterNo <= 0 || MeterNo > 16 || ClusterNo <= 0 || ClusterNo > 16) {
        printf("HWM_LU_ER: Meter %d cluster %d out of range; ignored.\n", MeterNo, ClusterNo);
        return true;
    }
    mMeter2Cluster[MeterNo - 1] = static_cast<uint32_t>(ClusterNo);
    return false;
}

bool cLoudness::SetSpeakerType(int MeterNo, int SpeakerType) {
    if (MeterNo <= 0 || MeterNo > 16 || SpeakerType < 0 || SpeakerType > 9) {
        printf("HWM_LU_ER: Meter %d speaker type %d out of range; ignored.\n", MeterNo, SpeakerType);
        return true;
    }
    mMeter2SpeakerType[MeterNo - 1] = static_cast<uint32_t>(SpeakerType);
    return false;
}

// Program 0 is turned away first, because meters without a cluster hold 0 and would match it.
bool cLoudness::ProgramHasMeters(uint32_t Program) const {
    if (Program == 0) return false;
    for (int m = 0; m < 16; m++)
        if (mMeter2Cluster[m] == Program) return true;
    return false;
}

// Prefers the default cluster, then cluster 1, and settles on 0, meaning no programme, when
// neither has a meter.
void cLoudness::AutoSelectValidPrograms() {
    if (ProgramHasMeters(mlDefaultClusterNo))
        mlSelectProgNo = mlDefaultClusterNo;
    else if (ProgramHasMeters(1))
        mlSelectProgNo = 1;
    else
        mlSelectProgNo = 0;
}

// True means success here, unlike in the table setters. Asking for programme 5 when no meter
// belongs to it clears the selection and returns false; asking for 0 clears it and returns true.
bool cLoudness::SelectProgNo(uint32_t Program) {
    if (Program >= 1 && Program <= 16 && ProgramHasMeters(Program)) {
        mlSelectProgNo = Program;
        return true;
    }
    mlSelectProgNo = 0;
    return Program == 0;
}

uint64_t cLoudness::GetLoudnessSample() { return RoutingIsNormal() ? pFpgaLu->mllDspLoudSample : 0; }

uint16_t cLoudness::GetTruePeak() { return RoutingIsNormal() ? pFpgaLu->mhTruePeak : 0; }

// Takes the one pending command and moves the state machine accordingly. The range checks rely on
// the numeric order of the LU_STATE_ values, so reordering them changes which commands are
// accepted.
void cLoudness::HandleSuperstates() {
    LuCmd_e Cmd = mLuCmd;
    if (Cmd == LU_CMD_NONE) return;
    // In these early states a command stays pending until the machine has moved on; only a print
    // request is discarded.
    if (mLuState < LU_STATE_WAIT_FOR_VALID_CONF) {
        if (Cmd == LU_CMD_PRINT) mLuCmd = LU_CMD_NONE;
        return;
    }
    if (mLuState > LU_STATE_PROCESSING) return;
    bool Running = mLuState >= LU_STATE_STOPPED;  // stopped, paused or processing
    bool Keep = false;
    switch (Cmd) {
        case LU_CMD_PROCESS_LUCONF:
            PublishLoudnessConfiguration(this);
            PublishLoudnessCommand(LU_CMD_START, false);
            mLuState = LU_STATE_PROCESSING;
            break;
        case LU_CMD_WAIT4CONF:
            mLuState = LU_STATE_WAIT_FOR_VALID_CONF;
            break;
        // UpdateLoudness serves the new state right after this function returns, so the
        // configuration is applied in the same call.
        case LU_CMD_PROCESS_PROGRAM:
            mLuState = LU_STATE_PROCESS_CONF;
            break;
        case LU_CMD_START:
            // A start before the programme runs is dropped, whereas a play request in that
            // situation is kept for later.
            if (Running) {
                PublishLoudnessCommand(LU_CMD_START, mOriginFromFp4Cmd);
                mLuState = LU_STATE_PROCESSING;
            }
            break;
        case LU_CMD_PLAY:
            if (mLuState == LU_STATE_PAUSED || mLuState == LU_STATE_PROCESSING) {
                PublishLoudnessCommand(LU_CMD_PLAY, mOriginFromFp4Cmd);
                mLuState = LU_STATE_PROCESSING;
            } else if (mLuState == LU_STATE_STOPPED) {
                // Play from the stopped state is published as a start, and without the origin of
                // the play command.
                PublishLoudnessCommand(LU_CMD_START, false);
                mLuState = LU_STATE_PROCESSING;
            } else {
                Keep = true;  // waits for the programme to run
            }
            break;
        case LU_CMD_PAUSE:
            if (mLuState == LU_STATE_PAUSED || mLuState == LU_STATE_PROCESSING) {
                PublishLoudnessCommand(LU_CMD_PAUSE, mOriginFromFp4Cmd);
                mLuState = LU_STATE_PAUSED;
            } else if (mLuState == LU_STATE_STOPPED) {
                // Already stopped: the stop is announced again and the state stays as it is.
                PublishLoudnessCommand(LU_CMD_STOP, false);
            }
            break;
        case LU_CMD_STOP:
            // In continuous mode a stop request has no effect and is simply consumed.
            if (Running && mLuMode == LOUD_MODE_START_STOP) {
                PublishLoudnessCommand(LU_CMD_STOP, mOriginFromFp4Cmd);
                mLuState = LU_STATE_STOPPED;
            }
            break;
        case LU_CMD_RESET:
            pFpgaLu->ResetReadPointer();
            PublishLoudnessCommand(LU_CMD_RESET, mOriginFromFp4Cmd);
            // In start/stop mode a reset while paused ends in the stopped state. While processing,
            // or in continuous mode, the state is left alone.
            if (mLuMode == LOUD_MODE_START_STOP &&
                (mLuState == LU_STATE_STOPPED || mLuState == LU_STATE_PAUSED)) {
                PublishLoudnessCommand(LU_CMD_STOP, false);
                mLuState = LU_STATE_STOPPED;
            }
            break;
        default:
            break;
    }
    if (!Keep) mLuCmd = LU_CMD_NONE;
}

void cLoudness::ProcessBlocks() {
    bool Failed = false;
    unsigned Blocks = pFpgaLu->PendingBlocks(&Failed);
    // Limits the work of one call, however many blocks are pending.
    if (Blocks > LOUDNESS_MAX_BLOCKS_PER_TICK) Blocks = LOUDNESS_MAX_BLOCKS_PER_TICK;
    // A tick without a new block sends nothing: a made-up silent block
    // would pull the readings down.
    for (unsigned b = 0; b < Blocks; b++) {
        // A block that cannot be read is skipped but still counts towards the limit of this call.
        if (pFpgaLu->ReadLoudnessAndPeakData()) continue;
        // Reading goes on without a valid configuration; only the publishing is held back.
        if (mbValidConf) PublishLoudnessData(this);
    }
}

// Each call serves one state. A change made by HandleSuperstates takes effect at once, while a
// change made in the switch below is served on the next call.
void cLoudness::UpdateLoudness() {
    UNIT_ASSERT(pFpgaLu != nullptr);
    HandleSuperstates();
    switch (mLuState) {
        case LU_STATE_INIT:
            mLuCmd = LU_CMD_NONE;
            ResetMeterConf();
            mLuState = LU_STATE_WAITING_FOR_SYSOK;
            break;
        case LU_STATE_WAITING_FOR_SYSOK:
            if (GetUnitStatus() == SS_OK) mLuState = LU_STATE_WAIT_FOR_VALID_CONF;
            break;
        case LU_STATE_WAIT_FOR_VALID_CONF:
            mbValidConf = false;
            break;
        case LU_STATE_PROCESS_CONF:
            // The programme weights are set before anything is published. The publisher then gets
            // the cluster, the configuration and a reset in that order, and the start follows only
            // from LU_STATE_WAIT_FOR_LOCK.
            pFpgaLu->ResetReadPointer();
            pFpgaLu->SetProgramWeights(mMeter2SpeakerType, mMeter2Cluster, mlSelectProgNo);
            PublishLoudnessClusterNo(mlSelectProgNo, mOriginFromFp4Prog);
            PublishLoudnessConfiguration(this);
            PublishLoudnessCommand(LU_CMD_RESET, false);
            mbValidConf = true;
            StateTimer.Restart(LOUDNESS_WAIT_FOR_LOCK_MS);
            mLuState = LU_STATE_WAIT_FOR_LOCK;
            break;
        case LU_STATE_WAIT_FOR_LOCK: {
            bool Normal = RoutingIsNormal();
            // Normal routing or the timeout, whichever comes first, starts the measurement, so
            // routing that never settles cannot hold it up for good.
            if (Normal || StateTimer.HasTimedOut()) {
                if (Normal) StateTimer.Stop();
                PublishLoudnessCommand(LU_CMD_START, false);
                mLuState = LU_STATE_PROCESSING;
            }
            break;
        }
        case LU_STATE_STOPPED:
        case LU_STATE_PAUSED:
            // Repeated on every call in these two states, not just on entering them.
            pFpgaLu->ResetReadPointer();
            break;
        case LU_STATE_PROCESSING:
            ProcessBlocks();
            break;
        case LU_STATE_NOT_SUPPORTED:
            mLuState = LU_STATE_WAITING_FOR_SYSOK;
            break;
        default:
            break;
    }
}
