/*
 * Draws live terminal screens of three data streams and passes relay input states and vitals on to
 * other consoles. A frame reader on the zloop calls OnMonitorFrames, whose argument picks a
 * handler; that handler decodes the frames, adds them to its record and repaints using cursor
 * escapes. LiveMonitorsInit has to run before LiveMonitorStart can connect a stream, and cleanup
 * needs the loop that init stored. The monitors write to one terminal, so two running together
 * would mix their output. The two listeners work apart from the monitors, with their own sockets
 * and loop pointer.
 */
#include "LiveMonitors.h"

#include <Contracts/Wire.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "FanConsole.h"
#include "FrameReader.h"
#include "FreezeMonitors.h"
#include "Vitals.h"

namespace {

const char ESC = 0x1b;
// The meter screen uses row 1 for the header and rows 2 to 4 for peak, average and PI, so state
// messages begin at row 5.
const int FIRST_MESSAGE_LINE = 5;
const int LAST_MESSAGE_LINE = 33;

struct LiveMonitor_s {
    zsock_t* pSock = nullptr;
    std::string Endpoint;
    // True while the endpoint is connected. It keeps connects and disconnects in pairs: ZeroMQ
    // reports an error for disconnecting an endpoint that is not connected, and the assertion
    // around the call would fail.
    bool Running = false;
};

zloop_t* pMonLoop = nullptr;
LiveMonitor_s Monitors[LM_COUNT];
cMeterMonitor* pMeterMonitors = nullptr;  // 16
cLoudnessMonitor* pLoudnessMonitor = nullptr;
cLuDspMonitor* pLuDspMonitor = nullptr;
int MessageLine = FIRST_MESSAGE_LINE;
uint8_t LoudnessCounter = 0;
uint8_t LuDspCounter = 0;

// Indexed by LiveMonitor_e, as are Topics and the endpoint list in LiveMonitorsInit; a new monitor
// needs an entry at the same position in all three.
const char* const Headers[LM_COUNT] = {
    " Channel:    1      2      3      4      5      6      7      8      9     10     11     12     13     "
    "14"
    "     15     16",
    " Loudness Data:    Left     ", " Loudness DSP Data:    Left     "};

void MoveTo(int Row, int Column) { std::printf("%c[%d;%dH", ESC, Row, Column); }

// Creates whichever records are null, so the message handlers also work without LiveMonitorsInit
// and after a reset or cleanup has nulled the pointers.
void EnsureRecords() {
    if (pMeterMonitors == nullptr) pMeterMonitors = new cMeterMonitor[16];
    if (pLoudnessMonitor == nullptr) pLoudnessMonitor = new cLoudnessMonitor();
    if (pLuDspMonitor == nullptr) pLuDspMonitor = new cLuDspMonitor();
}

// Writes one log line, advances MessageLine and blanks the row it lands on, so a gap follows the
// newest message. After row 33 the log wraps to row 5 and overwrites its oldest lines.
void PrintStateLine(int Channel, MmState_e State) {
    MoveTo(MessageLine, 1);
    char Stamp[16] = "";
    const time_t Now = time(nullptr);
    struct tm Local;
    if (localtime_r(&Now, &Local) != nullptr) strftime(Stamp, sizeof(Stamp), "%H:%M:%S", &Local);
    std::printf("%s: Meter %d is now %s.", Stamp, Channel, MmStateText(State));
    MessageLine = MessageLine >= LAST_MESSAGE_LINE ? FIRST_MESSAGE_LINE : MessageLine + 1;
    MoveTo(MessageLine, 1);
    std::printf("%c[2K", ESC);
}

void OnMonitorFrames(const Frames_t& Frames, void* pArg) {
    // The pointer holds the monitor's index itself, cast in LiveMonitorsInit, and must not be
    // dereferenced.
    switch (static_cast<LiveMonitor_e>(reinterpret_cast<intptr_t>(pArg))) {
        case LM_METER:
            MeterMonitorMessage(Frames);
            break;
        case LM_LOUDNESS:
            LoudnessMonitorMessage(Frames);
            break;
        default:
            LuDspMonitorMessage(Frames);
            break;
    }
}

const char* const Topics[LM_COUNT] = {Wire::MeterData::Topic, Wire::LoudnessData::Topic,
                                      Wire::LoudnessDspData::Topic};

}  // namespace

void LiveMonitorsInit(zloop_t* pLoop, const char* pMeterEndpoint, const char* pLoudnessEndpoint,
                      const char* pLuDspEndpoint) {
    UNIT_ASSERT(nullptr != pLoop);
    pMonLoop = pLoop;
    EnsureRecords();
    const char* const Endpoints[LM_COUNT] = {pMeterEndpoint, pLoudnessEndpoint, pLuDspEndpoint};
    for (int m = 0; m < LM_COUNT; m++) {
        LiveMonitor_s& M = Monitors[m];
        M.Endpoint = Endpoints[m];
        M.pSock = OpenFrameReader(pLoop, {M.Endpoint}, Topics[m], OnMonitorFrames,
                                  reinterpret_cast<void*>(static_cast<intptr_t>(m)));
        // The socket stays open and registered, so LiveMonitorStart merely has to connect it
        // again. ZeroMQ matches the endpoint by its text, which is why the string is kept in the
        // record.
        UNIT_ASSERT(0 == zsock_disconnect(M.pSock, "%s", M.Endpoint.c_str()));
        M.Running = false;
    }
}

void LiveMonitorsCleanup() {
    // Readers are closed before the records are deleted, and pMonLoop is cleared after that
    // because closing needs it.
    for (LiveMonitor_s& M : Monitors) {
        CloseFrameReader(pMonLoop, &M.pSock);
        M.Running = false;
    }
    pMonLoop = nullptr;
    delete[] pMeterMonitors;
    delete pLoudnessMonitor;
    delete pLuDspMonitor;
    pMeterMonitors = nullptr;
    pLoudnessMonitor = nullptr;
    pLuDspMonitor = nullptr;
}

// Leaves sockets and Running flags alone, so a started monitor goes on receiving into the fresh
// records.
void LiveMonitorsReset() {
    delete[] pMeterMonitors;
    delete pLoudnessMonitor;
    delete pLuDspMonitor;
    pMeterMonitors = nullptr;
    pLoudnessMonitor = nullptr;
    pLuDspMonitor = nullptr;
    EnsureRecords();
    MessageLine = FIRST_MESSAGE_LINE;
    LoudnessCounter = LuDspCounter = 0;
}

void LiveMonitorStart(LiveMonitor_e Which) {
    LiveMonitor_s& M = Monitors[Which];
    if (M.pSock != nullptr && !M.Running) {
        UNIT_ASSERT(0 == zsock_connect(M.pSock, "%s", M.Endpoint.c_str()));
        M.Running = true;
    }
    // Runs even when the monitor was already running or has no socket, so a repeated start still
    // gives a clean screen with its header.
    std::printf("%c[2J", ESC);
    MessageLine = FIRST_MESSAGE_LINE;
    MoveTo(1, 1);
    std::printf("%s", Headers[Which]);
    std::fflush(stdout);
}

void LiveMonitorStop(LiveMonitor_e Which) {
    LiveMonitor_s& M = Monitors[Which];
    if (M.pSock != nullptr && M.Running) {
        UNIT_ASSERT(0 == zsock_disconnect(M.pSock, "%s", M.Endpoint.c_str()));
        M.Running = false;
    }
    std::printf("%c[2J", ESC);
    MoveTo(1, 1);
    std::fflush(stdout);
}

void MeterMonitorMessage(const Frames_t& Frames) {
    EnsureRecords();
    MeterFrames_s Data;
    // The readers return true on failure. The message is then dropped before any record changes,
    // and the previous screen stays.
    if (ReadMeterFrames(Frames, &Data)) {
        std::fflush(stdout);
        return;
    }
    for (int c = 0; c < 16; c++) {
        // Bit k of the phase word covers meters 2k+1 and 2k+2.
        const int16_t Led = static_cast<int16_t>((Data.PhaseWord >> (c / 2)) & 1u);
        // With a PhaseWord of 4, c = 4 and c = 5 both shift by 2 and get Led 1, while the other
        // channels get 0.
        pMeterMonitors[c].AddNewReading(Data.Peak[c], Data.Average[c], Led);
        if (pMeterMonitors[c].DetermineState()) PrintStateLine(c + 1, pMeterMonitors[c].CurrentState);
    }
    MoveTo(2, 1);
    std::printf(" Peak   : ");
    // Stored in hundredths: a reading of -2050 prints as -20.50. PI below is printed without
    // scaling.
    for (int c = 0; c < 16; c++) std::printf("%6.2f ", pMeterMonitors[c].LastReadingPeak[0] / 100.0);
    std::printf("\n Average: ");
    for (int c = 0; c < 16; c++) std::printf("%6.2f ", pMeterMonitors[c].LastReadingAve[0] / 100.0);
    std::printf("\n PI:      ");
    for (int c = 0; c < 16; c++)
        std::printf("%6.2f ", static_cast<double>(pMeterMonitors[c].LastReadingPi[0]));
    MoveTo(MessageLine, 1);
    std::fflush(stdout);
}

void LoudnessMonitorMessage(const Frames_t& Frames) {
    EnsureRecords();
    LoudnessFrames_s Data;
    if (ReadLoudnessFrames(Frames, &Data)) {
        std::fflush(stdout);
        return;
    }
    pLoudnessMonitor->AddNewReading(Data.Value);
    pLoudnessMonitor->DetermineState();
    // A reference to the whole array, so a change to Ring's dimensions stops compilation here
    // instead of misreading rows.
    const int(&R)[8][MM_RING] = pLoudnessMonitor->Ring;
    MoveTo(2, 1);
    // Rows 0 to 5 are in tenths and rows 6 and 7 in hundredths: -235 shows as -23.50 in the former
    // and -2.35 in the latter. The counter is a byte, so 255 is followed by 000.
    std::printf(" Max Momentory.   : %3.2f %.3d", R[0][0] / 10.0, LoudnessCounter++);
    std::printf("\n Momentary  :  %3.2f ", R[1][0] / 10.0);
    std::printf("\n Short Term  :  %3.2f ", R[2][0] / 10.0);
    std::printf("\n Integrated  :  %3.2f ", R[3][0] / 10.0);
    std::printf("\n Lra  :  %3.2f ", R[4][0] / 10.0);
    std::printf("\n Program  :  %3.2f ", R[5][0] / 10.0);
    std::printf("\n Max Peak.   : %3.2f", R[6][0] / 100.0);
    std::printf("\n Peak  :  %3.2f ", R[7][0] / 100.0);
    std::fflush(stdout);
}

void LuDspMonitorMessage(const Frames_t& Frames) {
    EnsureRecords();
    LuDspFrames_s Data;
    if (ReadLuDspFrames(Frames, &Data)) {
        std::fflush(stdout);
        return;
    }
    cLuDspMonitor& M = *pLuDspMonitor;
    M.AddNewReading(Data.Sample, Data.Peak);
    M.DetermineState();
    MoveTo(2, 1);
    // Values appear in hex and decimal, so 255 reads 0x00000000000000ff 255. The casts make the
    // arguments match the long long formats whatever the width of the fields.
    std::printf(" Momentory.   :  0x%.16llx %llu Max: 0x%.16llx %llu %u",
                static_cast<unsigned long long>(M.Momentary[0]),
                static_cast<unsigned long long>(M.Momentary[0]),
                static_cast<unsigned long long>(M.MaxMomentary),
                static_cast<unsigned long long>(M.MaxMomentary), static_cast<unsigned>(LuDspCounter++));
    std::printf("\n Peak.   :  0x%.4x %u Max: 0x%.4x %u ", M.Peak[0], M.Peak[0], M.MaxPeak, M.MaxPeak);
    std::fflush(stdout);
}

// ---- listeners ----------------------------------------------------------------
static zloop_t* pListenLoop = nullptr;
static zsock_t* pGpiSub = nullptr;
static zsock_t* pVitalsSub = nullptr;
static Vitals_s* pVitalsRecord = nullptr;

void GpiStatusMessage(const Frames_t& Frames) {
    GpState_e Gpi1 = GP_UNKNOWN, Gpi2 = GP_UNKNOWN;
    // A failed read returns true, and the relay test then keeps the states it had.
    if (!ReadGpiStatus(Frames, &Gpi1, &Gpi2)) XgTestSetGpiStates(Gpi1, Gpi2);
}

void VitalsMessage(const Frames_t& Frames) {
    if (Frames.size() < 2 || Frames[0] != Wire::HardwareManager::VitalsTopic) return;
    if (pVitalsRecord == nullptr) {
        pVitalsRecord = new Vitals_s();
        ClearVitals(pVitalsRecord);
    }
    // On unreadable text the record keeps its earlier values and the console is not called.
    if (ParseVitalsText(Frames[1].data(), Frames[1].size(), pVitalsRecord)) return;
    cFanConsole::GetInstance()->SetVitals(pVitalsRecord);
}

void GpiListenerInit(zloop_t* pLoop, const char* pEndpoint) {
    // Shared with the vitals listener and overwritten by whichever init runs last, so both must be
    // given the same loop.
    pListenLoop = pLoop;
    pGpiSub = OpenFrameReader(pLoop, {pEndpoint}, Wire::HardwareManager::GpiStatusTopic,
                              [](const Frames_t& Frames, void*) { GpiStatusMessage(Frames); });
}

void GpiListenerCleanup() { CloseFrameReader(pListenLoop, &pGpiSub); }

void VitalsListenerInit(zloop_t* pLoop, const char* pEndpoint) {
    pListenLoop = pLoop;
    pVitalsSub = OpenFrameReader(pLoop, {pEndpoint}, Wire::HardwareManager::VitalsTopic,
                                 [](const Frames_t& Frames, void*) { VitalsMessage(Frames); });
}

void VitalsListenerCleanup() {
    CloseFrameReader(pListenLoop, &pVitalsSub);
    // The console is handed null before the record is deleted, so it is not left using freed
    // memory.
    if (cFanConsole::Exists()) cFanConsole::GetInstance()->SetVitals(nullptr);
    delete pVitalsRecord;
    pVitalsRecord = nullptr;
}
