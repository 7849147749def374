// hbprobe [NAME]: beats once a second as NAME (default "HbProbe"), prints
// every unit status it reads and every stop request it is sent on port 9987
// of its eth0 address. Exit code 0 only when a stop request ended it; 2 when
// a signal ended it, 1 when it could not start.

#include <czmq.h>

#include <cstdio>

#include "HeartBeater.h"
#include "JsonParseUtils.h"
#include "NetworkUtils.h"
#include "ZmqUtils.h"

namespace {

const char* StatusName(teSystemStatus Status) {
    switch (Status) {
        case SS_ERR:
            return "SS_ERR";
        case SS_OK:
            return "SS_OK";
        case SS_UNKNOWN:
            return "SS_UNKNOWN";
    }
    // Reached for a value outside the three cases, so printf's %s still gets a string.
    return "?";
}

// Handed to all three callbacks as pArg. They run one at a time inside zloop_start on main's
// thread, so the fields need no lock. The beater is borrowed from main's stack.
struct tsProbe {
    cHeartBeater* pBeater;
    teSystemStatus Status;
    bool StopRequested;
};

int OnBeatTimer(zloop_t*, int, void* pArg) {
    static_cast<tsProbe*>(pArg)->pBeater->SendBeat();
    return 0;
}

int OnStatus(zloop_t* pLoop, zsock_t* pSocket, void* pArg) {
    tsProbe* pProbe = static_cast<tsProbe*>(pArg);
    // The reader gets the address of Status, not of the probe. If it stores nothing, the line
    // below repeats the previous value, SS_UNKNOWN at the start.
    int Result = SystemStatCallback(pLoop, pSocket, &pProbe->Status);
    std::printf("status %s\n", StatusName(pProbe->Status));
    return Result;
}

int OnStop(zloop_t*, zsock_t* pSocket, void* pArg) {
    zmsg_t* pMsg = zmsg_recv_nowait(pSocket);
    if (pMsg == nullptr) return 0;
    // Each pop hands over a string to free here, or null once the frames run out, so a message
    // with only a topic is ignored.
    char* pTopic = zmsg_popstr(pMsg);
    char* pData = zmsg_popstr(pMsg);
    int Result = 0;
    if (pTopic != nullptr && pData != nullptr && streq(pTopic, "ServiceStop")) {
        bool Stop = JsonParseStop(pData);
        std::printf("stop request %s -> %s\n", pData, Stop ? "stop" : "go on");
        if (Stop) {
            static_cast<tsProbe*>(pArg)->StopRequested = true;
            // -1 ends zloop_start; the flag lets main tell this from a signal.
            Result = -1;
        }
    }
    zstr_free(&pTopic);
    zstr_free(&pData);
    zmsg_destroy(&pMsg);
    return Result;
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each line at once even when stdout is a pipe or file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* pName = argc > 1 ? argv[1] : "HbProbe";

    char Address[IP_STRING_SIZE];
    if (GetLinkLocalAddressFromIoctl("eth0", Address)) return 1;
    char WebEndpoint[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(WebEndpoint, Address, "9987");

    zloop_t* pLoop = zloop_new();
    cHeartBeater Beater(pName);
    tsProbe Probe = {&Beater, SS_UNKNOWN, false};

    const tsTopic StatusTopics[] = {{"SysStatus"}};
    zsock_t* pStatus = ZmqCreateListener(pLoop, "ipc:///run/shm/zmq/HbStatus", LCT_CONNECT, OnStatus, 1,
                                         StatusTopics, &Probe);
    const tsTopic StopTopics[] = {{"ServiceStop"}};
    zsock_t* pStop = ZmqCreateListener(pLoop, WebEndpoint, LCT_CONNECT, OnStop, 1, StopTopics, &Probe);
    // A count of 0 repeats the timer without end, every 1000 ms.
    zloop_timer(pLoop, 1000, 0, OnBeatTimer, &Probe);

    std::printf("probe %s on %s: beating, reading status and %s\n", pName, Address, WebEndpoint);
    zloop_start(pLoop);

    // The listeners go first, as their removal still needs the loop.
    ZmqDestroyListener(pLoop, &pStop);
    ZmqDestroyListener(pLoop, &pStatus);
    zloop_destroy(&pLoop);
    std::printf("probe ended: %s\n", Probe.StopRequested ? "stop requested" : "interrupted");
    return Probe.StopRequested ? 0 : 2;
}
