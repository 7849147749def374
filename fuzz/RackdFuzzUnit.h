#pragma once
// What the hardware manager's fuzz targets share: the simulated board with
// rackd's devices brought up once in-process, on the virtual clock, and a
// pair of in-process sockets that hand a message to a reader's callback as
// its listener would.

#include <Sim/SimBoard.h>
#include <Sim/SimModels.h>
#include <czmq.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioClock.h"
#include "Devices.h"
#include "ExternalGpio.h"
#include "I2cBus.h"
#include "MainCzmq.h"
#include "MixChanSet.h"
#include "ParseLoudnessReq.h"
#include "PresetParser.h"
#include "VersionsFp.h"

namespace rackdfuzz {

// The readers' diagnostics would fill the run's log and slow every input.
inline void Quiet() {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

inline void BringUp() {
    static const bool Done = [] {
        Sim::Clock::UseVirtual(true);
        Sim::Board::Instance().Reset();
        Sim::Board::Instance().LoadDefault();
        // Nothing here reads the transfer journal; keeping it costs every input.
        Sim::Board::Instance().GetJournal().Keep(false);
        // Nor the chips' state file, rewritten on every change a message makes.
        Sim::State::WriteFiles(false);
        InitI2cBusses();
        XGpioInit();
        VersionsGetFp();
        if (cDevices::GetInstance()->Init()) {
            std::fprintf(stderr, "rackd devices did not come up on the simulated board\n");
            std::abort();
        }
        ParsePresetInit();
        ParseLoudnessReqInit();
        *JsonParseSysStatVariable() = SS_OK;
        return true;
    }();
    (void)Done;
}

// Runs the state machines that take a message's settings to the devices Count
// times. The status polls of the full update (receivers, SDI, amplifiers) read
// nothing a message sets and cost most of a run, so they are left out.
inline void Update(int Count) {
    cDevices* pDevices = cDevices::GetInstance();
    for (int i = 0; i < Count; i++) {
        Sim::Clock::AdvanceMs(10);
        pDevices->pMixChanSet->UpdateStateMachines();
        pDevices->pAudioClock->UpdateClockingRoutingState();
    }
    // Keep each run's cost flat.
    Sim::Board::Instance().GetJournal().Clear();
}

// Sends Frames as one message and lets Callback take it from its socket.
inline int Deliver(int (*Callback)(zloop_t*, zsock_t*, void*), const std::vector<std::string>& Frames) {
    static zsock_t* pOut = zsock_new_pair("@inproc://rackd-fuzz");
    static zsock_t* pIn = zsock_new_pair(">inproc://rackd-fuzz");
    zmsg_t* pMessage = zmsg_new();
    for (const std::string& Frame : Frames) zmsg_addmem(pMessage, Frame.data(), Frame.size());
    if (zmsg_send(&pMessage, pOut) != 0) std::abort();
    return Callback(nullptr, pIn, nullptr);
}

// Frames of a fuzz input: the bytes between NULs.
inline std::vector<std::string> SplitFrames(const uint8_t* pData, size_t Size) {
    std::vector<std::string> Frames(1);
    for (size_t i = 0; i < Size; i++) {
        if (pData[i] == 0)
            Frames.emplace_back();
        else
            Frames.back().push_back(static_cast<char>(pData[i]));
    }
    return Frames;
}

}  // namespace rackdfuzz
