#include "HeartBeater.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZmqUtils.h"

namespace {
const char HB_ERROR[] = "HB ERROR  : ";
const char HB_TOPIC[] = "HbMon";
const char HB_ENDPOINT[] = "ipc:///run/shm/zmq/HbBeats";

std::string CollectorEndpoint() {
    const char* pDir = std::getenv("UNIT_ZMQ_IPC_DIR");
    if (pDir == nullptr || *pDir == '\0') return HB_ENDPOINT;
    return std::string("ipc://") + pDir + "/HbBeats";
}
}  // namespace

cHeartBeater::cHeartBeater(const char* pInitProcessName) : pPubSocket(nullptr), ProcessName{} {
    UNIT_ASSERT(pInitProcessName != nullptr);
    std::snprintf(ProcessName, sizeof(ProcessName), "%s", pInitProcessName);
    pPubSocket = ZmqCreatePublisher();
    UNIT_ASSERT(pPubSocket != nullptr);
    int Result = zsock_connect(pPubSocket, "%s", CollectorEndpoint().c_str());
    UNIT_ASSERT(Result >= 0);
}

cHeartBeater::~cHeartBeater() { zsock_destroy(&pPubSocket); }

void cHeartBeater::SendBeat() {
    if (zstr_sendm(pPubSocket, HB_TOPIC) != 0) {
        std::printf("%s - send beat topic error.", HB_ERROR);
        std::fflush(stdout);
        UNIT_ASSERT(!"heartbeat topic sent");
    }
    if (zstr_send(pPubSocket, ProcessName) != 0) {
        std::printf("%s - send beat name error.", HB_ERROR);
        std::fflush(stdout);
        UNIT_ASSERT(!"heartbeat name sent");
    }
}
