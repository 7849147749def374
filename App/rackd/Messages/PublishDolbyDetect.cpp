/*
 * Turns Dolby detection results into two-frame ZeroMQ messages, a topic and then JSON text, sent
 * on one file-wide publisher socket. Setting the publisher up hands both send functions to the
 * detection as its sink, so messages start there. The versions singleton borrows the same socket,
 * which ties the two together at teardown. Without a socket both send functions return at once.
 */
#include "PublishDolbyDetect.h"

#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>

#include "Contracts/Wire.h"
#include "DolbyDetect.h"
#include "JsonPubVersions.h"
#include "NetworkUtils.h"
#include "RackdTypes.h"
#include "ZmqGuard.h"
#include "ZmqPublisher.h"

static zsock_t* pPubSock = nullptr;

// The position in the array is the channel: index 0 is the first channel, so pDds must hold
// NUM_MIXER_CHANNELS entries. Statuses 0, 1, 0 at the start give "PCM", "Dolby", "PCM".
char* CreateDetectString(const DolbyDetectStatus_e* pDds) {
    UNIT_ASSERT(__null != pDds);
    static const char* const Texts[DDS_NUM_STATES] = {"PCM", "Dolby", "Zoomable", "Replaced"};
    json_t* pjaDetect = json_array();
    UNIT_ASSERT(__null != pjaDetect);
    for (int i = 0; i < NUM_MIXER_CHANNELS; i++) {
        const char* pText = "PCM";
        // A status past the table would read outside Texts; it is reported and sent as "PCM", so
        // the array keeps its length.
        if (pDds[i] < DDS_NUM_STATES)
            pText = Texts[pDds[i]];
        else
            printf("HWM_DBY_ER: Unknown detect type: %d\n", pDds[i]);
        json_array_append_new(pjaDetect, json_string(pText));
    }
    char* pjsDetect = json_dumps(pjaDetect, 0);
    json_decref(pjaDetect);
    return pjsDetect;
}

void PublishDolbyDetect(const DolbyDetectStatus_e* pDds) {
    // Outside the daemon's loop (the device set's tests) there is no socket.
    if (pPubSock == nullptr) return;
    char* pText = CreateDetectString(pDds);
    if (pText == nullptr) {
        printf("HWM_DBY_ER: Creating Dolby detect string.\n");
        return;
    }
    // The payload is tried only after the topic frame was accepted, so it never goes out alone.
    if (zstr_sendm(pPubSock, Wire::HardwareManager::DolbyDetectedTopic) != 0 ||
        zstr_send(pPubSock, pText) != 0)
        printf("HWM_DBY_ER: Sending Dolby Detect.\n");
    free(pText);
}

void PublishDolbyValidData(bool State) {
    if (pPubSock == nullptr) return;
    json_t* pRoot = json_object();
    // An object whose set failed still dumps as "{}"; SetFailed keeps that empty text from being
    // sent.
    const int SetFailed = pRoot == nullptr || json_object_set_new(pRoot, "State", json_boolean(State)) != 0;
    char* pText = pRoot != nullptr ? json_dumps(pRoot, 0) : nullptr;
    if (pText != nullptr) {
        if (SetFailed || zstr_sendm(pPubSock, Wire::HardwareManager::DolbyValidDataTopic) != 0 ||
            zstr_send(pPubSock, pText) != 0)
            printf("%s:%u JSNHWM ERR: Sending %s.\n", HWM_SOURCE, __LINE__, "DolbyValidData");
    }
    // Both calls accept null, so the failure paths can end here too.
    free(pText);
    json_decref(pRoot);
}

void DolbyDetectPublisherCreate(const char* pAddress) {
    cJsonPubVersions* pVersions = cJsonPubVersions::GetInstance();
    pPubSock = ZmqCreatePublisher();
    UNIT_ASSERT(__null != pPubSock);
    char Endpoint[TCP_SOCKET_STRING_SIZE + 16];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pAddress != nullptr ? pAddress : "",
                                       Wire::Ports::HardwareStatus.pText);
    ZmqGuardInstall(pPubSock);
    const int Result = zsock_bind(pPubSock, "%s", Endpoint);
    // A failed bind is only reported: the socket and the sink stay installed, and sends reach
    // nobody.
    if (Result < 0)
        printf("%s:%u JSNHWM ERR: Bind failed for Dolby detect socket %s with result %d.\n", HWM_SOURCE,
               __LINE__, Endpoint, Result);
    pVersions->SetSocketTcp(pPubSock);
    DolbyDetectSetSink({PublishDolbyDetect, PublishDolbyValidData});
}

void DolbyDetectPublisherDestroyZsock() {
    // The versions message must not send on a socket that is gone.
    cJsonPubVersions::GetInstance()->pVpSockTcp = nullptr;
    // This also nulls pPubSock, so the sink, still installed, finds no socket and returns.
    zsock_destroy(&pPubSock);
}

void DolbyDetectPublisherSet(zsock_t* pSocket) {
    pPubSock = pSocket;
    DolbyDetectSetSink(pSocket != nullptr ? DolbyDetectSink_s{PublishDolbyDetect, PublishDolbyValidData}
                                          : DolbyDetectSink_s{nullptr, nullptr});
}
