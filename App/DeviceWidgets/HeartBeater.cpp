/*
 * Announces that a process is alive by publishing its name under the heartbeat topic. The
 * constructor connects the socket once, and SendBeat sends one message per call, so the caller
 * sets the pace.
 */
#include "HeartBeater.h"

#include <Contracts/Wire.h>
#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <string>

#include "ZmqUtils.h"

namespace {
const char HB_ERROR[] = "HB ERROR  : ";
}  // namespace

cHeartBeater::cHeartBeater(const char* pInitProcessName) : pPubSocket(nullptr), ProcessName{} {
    UNIT_ASSERT(pInitProcessName != nullptr);
    // Names longer than 63 characters are cut to fit.
    std::snprintf(ProcessName, sizeof(ProcessName), "%s", pInitProcessName);
    pPubSocket = ZmqCreatePublisher();
    UNIT_ASSERT(pPubSocket != nullptr);
    int Result =
        zsock_connect(pPubSocket, "%s", Platform::Endpoint(Wire::Messaging::HeartbeatEndpoint).c_str());
    UNIT_ASSERT(Result >= 0);
}

cHeartBeater::~cHeartBeater() { zsock_destroy(&pPubSocket); }

void cHeartBeater::SendBeat() {
    // zstr_sendm marks the frame as having more to follow, so the topic and the name sent below
    // travel as one two-frame message.
    if (zstr_sendm(pPubSocket, Wire::Messaging::HeartbeatTopic) != 0) {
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
