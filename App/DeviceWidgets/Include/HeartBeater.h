#pragma once
// Heartbeat sender: "HbMon" with the process name, to the process monitor's
// collector at ipc:///run/shm/zmq/HbBeats.
//
// The environment variable UNIT_ZMQ_IPC_DIR, when set and not empty, replaces
// the folder /run/shm/zmq of that endpoint (tests run their own collector in
// a private folder). Unset, the endpoint is the fixed one.

#include <czmq.h>

class cHeartBeater {
public:
    explicit cHeartBeater(const char* pInitProcessName);
    ~cHeartBeater();
    cHeartBeater(const cHeartBeater&) = delete;
    cHeartBeater& operator=(const cHeartBeater&) = delete;

    void SendBeat();

    zsock_t* pPubSocket;
    char ProcessName[64];
};
