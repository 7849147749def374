#pragma once
// Heartbeat sender: "HbMon" with the process name, to the process monitor's
// collector at ipc:///run/shm/zmq/HbBeats.
// The endpoint goes through Platform::Endpoint, so tests can run their own
// collector in a private folder.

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
