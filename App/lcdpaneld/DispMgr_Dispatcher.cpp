// Start-up, the start-up wait, the dispatcher and the partner link.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DispMgr.h"

namespace {
// Holds for the last Poll only, which clears and refills the revents.
bool Ready(int Source) { return (SrcItem[Source].revents & ZMQ_POLLIN) != 0; }

// The master is shown when it is enabled or when the unit has 8 screens.
bool MasterShown() { return savedMasterEnable || MADI_screens == 8; }

int Poll(int TimeoutMs) {
    // Cleared first, so a poll that fails leaves no readiness from the cycle before.
    for (auto& Item : SrcItem) Item.revents = 0;
    int Result = zmq_poll(SrcItem, SRC_COUNT, TimeoutMs);
    if (Result < 0 && errno != EINTR) std::printf("DispMgr: poll failed %s\n", zmq_strerror(errno));
    return Result;
}

// The poll time-out: never past the next beat.
int PollTimeout(int LimitMs, int64_t LastBeatMs) {
    // With the last beat 300 ms ago, 700 ms are left and the poll waits that long. Both limits in
    // use, 1000 and 2000 ms, are no shorter than the beat period, so normally the beat sets the
    // wait.
    int64_t Left = LastBeatMs + HEARTBEAT_PERIOD_MS - DispMgr_NowMs();
    // A negative time-out would make zmq_poll wait without end; an overdue beat has to give 0
    // instead.
    if (Left < 0) Left = 0;
    return static_cast<int>(Left < LimitMs ? Left : LimitMs);
}

// One byte for the log line only. The order of the characters does not change it: "ab" and "ba"
// both give 3.
uint8_t XorOf(const std::string& Text) {
    uint8_t Hash = 0;
    for (char C : Text) Hash ^= static_cast<uint8_t>(C);
    return Hash;
}
}  // namespace

// With the menu open, the page key and the master button are ignored and the other buttons go to
// the menu. With it closed, the page key goes to the menu code and the rest act as screen buttons.
void DispMgr_HandleButton(int Button, bool Hold) {
    bool MenuActive = dispmgrMenuState != FP_MENU_INACTIVE;
    if ((Button == PB_PAGE_KEY || Button == MASTER0) && MenuActive) {
        std::printf("DispMgr: Ignore Page&MASTERmute\n");
    } else if (Button == PB_PAGE_KEY || MenuActive) {
        pubMenuButton(Button);
    } else {
        gtx->saveHoldSoloFlag = Hold;
        pubPushButton(Button);
        gtx->prevPBstatus = gtx->prevPB;
        pubMasterMuteStatus();
    }
}

void DispMgr_SendStartupDone() {
    static const char Notice[] = "{\"Sys\":\"Startup Done\"}";
    // Set before the exchange, so it stays true when the gateway does not take the notice or does
    // not answer.
    startupComplete = true;
    std::printf("DM: Send Go to Halvik Srv %s\n", Notice);
    std::fflush(stdout);
    // Both calls time out (socket options), so a missing gateway costs at
    // most their sum once in the life of the process.
    if (zmq_send(gtx->DispMgrHalvik_ReqSocket, Notice, sizeof(Notice) - 1, 0) < 0) {
        std::printf("DM: Halvik Srv did not take the start-up notice: %s\n", zmq_strerror(errno));
        return;
    }
    char Reply[26];
    int Len = zmq_recv(gtx->DispMgrHalvik_ReqSocket, Reply, sizeof(Reply) - 1, 0);
    if (Len < 0) {
        std::printf("DM: No reply from Halvik Srv: %s\n", zmq_strerror(errno));
        return;
    }
    // zmq_recv returns the full length of a message even when it cut it. A reply of 40 bytes
    // returns 40 with 25 stored, so the length is limited before it is used as an index.
    if (Len > static_cast<int>(sizeof(Reply) - 1)) Len = sizeof(Reply) - 1;
    Reply[Len] = '\0';
    std::printf("DM: Halvik Srv reply %s\n", Reply);
}

void DispMgr_HalvikLink() {
    char Buffer[HALVIK_BUFFER];
    // Takes one message without waiting; further ones stay queued for the next cycle.
    int Len = zmq_recv(gtx->DispMgrHalvik_SubSocket, Buffer, sizeof(Buffer) - 1, ZMQ_DONTWAIT);
    if (Len < 0) return;
    std::printf("DispMgr: Halvik data Received\n");
    if (Len > static_cast<int>(sizeof(Buffer) - 1)) {
        // A cut label set would reach the web server as broken text.
        std::printf("DispMgr: Halvik label set of %d bytes too long, dropped\n", Len);
        return;
    }
    Buffer[Len] = '\0';
    std::string Text(Buffer, static_cast<size_t>(Len));
    if (Text.find("qOR_halvik_set_labels") == std::string::npos) {
        std::printf("Inter: Err: Expected Halvik Set Cmd\n");
        return;
    }
    // A set dropped here is not remembered as sent, so the same set is forwarded when it arrives
    // again after the web configuration.
    if (!webConfigDone) {
        std::printf("Halvik fwd to web bypassed. webDone %d webFlag %d halvik %d FP %d\n\n",
                    webConfigDone ? 1 : 0, webSetFlag, halvikSetFlag, 0);
        return;
    }
    // The whole set decides: two sets with the same checksum still differ.
    if (Text == halvikLastSet) return;
    halvikSetFlag = MADI_screens;
    sendHalvikEventToWeb(Buffer);
    halvikLastSet = Text;
    std::printf("DM: Halvik Sent, HASH %d\n", XorOf(Text));
}

// Serves the inputs until the first web message, then lets that message set up the screens. True
// means failure, and the caller then skips the dispatcher.
bool DispMgr_Startup() {
    // The strap stands for the screen count until SysInfo gives it, so a
    // configuration arriving first still finds its screens.
    int Strap = getMADImodel();
    for (;;) {
        int Result = Poll(PollTimeout(STARTUP_POLL_MS, DispMgr_LastBeatMs()));
        if (Result < 0) {
            // errno is still the poll's own here, because Poll prints nothing for an interrupted
            // call.
            if (errno == EINTR) continue;
            return true;
        }
        bool Input = false;
        if (Ready(SRC_HB)) {
            Input = true;
            if (subDispMgr_HB_Status()) {
                std::printf("DispMgr: did not receive System AOK: %s\n", msgBuffer);
                return true;
            }
            pubDispMgr_HeartBeat();
        }
        if (Ready(SRC_METER)) {
            Input = true;
            bool Fresh = false;
            if (subDispMgr_Meter_Status(&Fresh)) return true;
        }
        if (Ready(SRC_PB)) {
            Input = true;
            // Buttons and meter records are read and dropped during start-up, which keeps them
            // from waking the poll again and again.
            int Button = PB_NONE;
            bool Hold = false;
            if (subDispMgr_PB_Status(&Button, &Hold)) return true;
        }
        if (Ready(SRC_VL)) {
            Input = true;
            if (subDispMgr_VL_Status()) {
                std::printf("DispMgr received bad volume msg: %s\n", msgBuffer);
                return true;
            }
            if (MasterShown()) {
                pubDispMgr_Master_Status(0);
                pubDispMgr_Master_Status(gtx->lastMasterVol);
            }
        }
        // Partner frames are not wanted yet; read so they do not keep the poll busy.
        if (Ready(SRC_HALVIK)) DispMgr_HalvikLink();
        // Only leaves the loop; the message stays in the socket for subDispMgr_WB_Status below.
        if (Ready(SRC_WB)) break;
        if (!Input) pubDispMgr_HeartBeat();
        DispMgr_HeartBeatIfDue();
    }
    if (MADI_screens == 0) MADI_screens = Strap;
    if (subDispMgr_WB_Status()) {
        std::printf("DispMgr did not receive correct SysInfo: %s\n", msgBuffer);
        return true;
    }
    // Strap still holds the first reading, so this compares it with the count after the
    // configuration was read. A difference is reported but does not stop the start-up.
    if (Strap != MADI_screens) std::printf("DispMgr: MADI Mismatch %d\n", MADI_screens);
    return false;
}

// *pFailed is written only when the result is true. An interrupted poll ends the cycle without
// failure, and the dispatcher polls again.
bool DispMgr_DispatchOnce(int TimeoutMs, int* pFailed) {
    int Result = Poll(PollTimeout(TimeoutMs, DispMgr_LastBeatMs()));
    if (Result < 0) return false;
    bool Input = false;
    if (Ready(SRC_HB)) {
        Input = true;
        if (subDispMgr_HB_Status()) {
            *pFailed = SRC_HB;
            return true;
        }
        pubDispMgr_HeartBeat();
    }
    if (Ready(SRC_PB)) {
        Input = true;
        int Button = PB_NONE;
        bool Hold = false;
        if (subDispMgr_PB_Status(&Button, &Hold)) {
            *pFailed = SRC_PB;
            return true;
        }
        // PB_NONE marks a message that the reader reported and dropped, which is no reason to
        // stop.
        if (Button != PB_NONE) DispMgr_HandleButton(Button, Hold);
    }
    if (Ready(SRC_VL)) {
        Input = true;
        if (subDispMgr_VL_Status()) {
            *pFailed = SRC_VL;
            return true;
        }
        // While an address is being set, the knob changes that address and the master display is
        // left as it is.
        if (dispmgrMenuState == FP_MENU_SET_IP_PENDING)
            subDispMgr_IPknob();
        else if (MasterShown())
            pubDispMgr_Master_Status(gtx->lastMasterVol);
    }
    if (Ready(SRC_WB)) {
        Input = true;
        if (subDispMgr_WB_Status()) {
            *pFailed = SRC_WB;
            return true;
        }
    }
    if (Ready(SRC_METER)) {
        Input = true;
        bool Fresh = false;
        if (subDispMgr_Meter_Status(&Fresh)) {
            *pFailed = SRC_METER;
            return true;
        }
        if (Fresh) pubDispMgr_Meter_Status();
    }
    if (Ready(SRC_HALVIK)) DispMgr_HalvikLink();
    // Partner messages do not count as input, so a cycle with only those sends a beat as well.
    if (!Input) pubDispMgr_HeartBeat();
    // Streaming meters keep the poll busy; the beat still goes out every second.
    DispMgr_HeartBeatIfDue();
    std::fflush(stdout);
    return false;
}

int DispMgr_Dispatcher() {
    int Failed = -1;
    while (!DispMgr_DispatchOnce(DISPATCH_POLL_MS, &Failed)) {
    }
    return Failed;
}

int DispMgr_Main() {
    int Major = 0, Minor = 0, Patch = 0;
    zmq_version(&Major, &Minor, &Patch);
    std::printf("DispMgr: ZMQ Version %d.%d.%d\n", Major, Minor, Patch);
    DispMgr_SetDefaults();

    gtx->context = zmq_ctx_new();
    if (gtx->context == nullptr) {
        std::printf("DispMgr: no ZeroMQ context %s\n", zmq_strerror(errno));
        return 0;
    }
    initDispMgrHeartBeat_CTX(gtx);
    initDispMgrPushButton_CTX(gtx);
    initDispMgrVolume_CTX(gtx);
    initDispMgrWebServer_CTX(gtx);
    initDispMgrDispCntl_CTX(gtx);
    initDispMgrPublishStatus_CTX(gtx);
    initDispMgrMeter_CTX(gtx);
    initDispMgrHalvik_CTX(gtx);
    // Comes after the init calls, because the poll items need the sockets those calls put in the
    // context.
    DispMgr_FillPollItems(gtx);
    for (int16_t& Average : gtx->Zmq_Meters.average) Average = 0;
    std::fflush(stdout);

    if (DispMgr_Startup()) {
        std::printf("DispMgr: Startup Failed\n");
    } else {
        // Start-up has settled the screen count by now, so a flag still below 1 can take it.
        if (webSetFlag < 1) webSetFlag = MADI_screens;
        if (MasterShown()) {
            pubTextToCntl(MASTER0, "MASTER", "");
            pubMuteEvent(MASTER0, System_MuteStatus[MASTER_MUTE_ENTRY]);
        }
        std::fflush(stdout);
        int Index = DispMgr_Dispatcher();
        std::printf("DispMgr: Dispatcher Exit Error, index %d\n", Index);
    }
    std::printf("DispMgr: Terminating\n");
    // Reached after a failed start-up as well as after the dispatcher ends. The sockets must be
    // closed first, since zmq_ctx_term waits until the context has no open socket.
    closeDispMgrHeartBeat_CTX(gtx);
    closeDispMgrPushButton_CTX(gtx);
    closeDispMgrVolume_CTX(gtx);
    closeDispMgrWebServer_CTX(gtx);
    closeDispMgrDispCntl_CTX(gtx);
    closeDispMgrPublishStatus_CTX(gtx);
    closeDispMgrMeter_CTX(gtx);
    closeDispMgrHalvik_CTX(gtx);
    zmq_ctx_term(gtx->context);
    gtx->context = nullptr;
    std::fflush(stdout);
    return 0;
}
