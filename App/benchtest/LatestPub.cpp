/*
 * Sends settings through an XPUB socket and remembers the last text for each key. Connect or Bind
 * supplies the socket and Attach the loop, in either order; StartReading registers the reader once
 * both are there. Each subscription that arrives then triggers a resend of the matching entries.
 */
#include "LatestPub.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>

#include <cstring>

#include "ZmqGuard.h"
#include "ZmqPublisher.h"

int SendTopicAndText(zsock_t* pSocket, const char* pTopic, const std::string& Text) {
    if (pSocket == nullptr) return -1;
    zmsg_t* pMsg = zmsg_new();
    if (pMsg == nullptr) return -1;
    zmsg_addmem(pMsg, pTopic, std::strlen(pTopic));
    zmsg_addmem(pMsg, Text.data(), Text.size());
    int Result = zmsg_send(&pMsg, pSocket);
    // A successful send takes the message over and nulls the pointer; after a failure it is still
    // ours to free.
    if (Result != 0) zmsg_destroy(&pMsg);
    return Result;
}

cLatestPub::~cLatestPub() { Close(); }

static zsock_t* NewXpub() {
    zsock_t* pSocket = ZmqCreatePublisher(ZMQ_XPUB);
    UNIT_ASSERT(nullptr != pSocket);
    // Every subscription, also one already known, so a reconnect is seen.
    zsock_set_xpub_verbose(pSocket, 1);
    return pSocket;
}

bool cLatestPub::Connect(const char* pEndpoint) {
    // An open socket counts as a failure and stays untouched, so call Close before changing the
    // endpoint.
    if (pSock != nullptr) return true;
    zsock_t* pSocket = NewXpub();
    return Keep(pSocket, zsock_connect(pSocket, "%s", pEndpoint) != 0);
}

bool cLatestPub::Bind(const char* pEndpoint, int Tries) {
    if (pSock != nullptr) return true;
    zsock_t* pSocket = NewXpub();
    // Installed before the bind, so the guard is in place before a peer can connect.
    ZmqGuardInstall(pSocket);
    // A process just told to stop may hold the port a moment longer.
    int Result = zsock_bind(pSocket, "%s", pEndpoint);
    // Counts from 1 because one bind was already tried: Tries = 3 means three binds and at most
    // 200 ms asleep, during which the caller is blocked.
    for (int Try = 1; Result < 0 && Try < Tries; Try++) {
        Platform::Usleep(100000);
        Result = zsock_bind(pSocket, "%s", pEndpoint);
    }
    return Keep(pSocket, Result < 0);
}

bool cLatestPub::Keep(zsock_t* pSocket, bool Failed) {
    if (Failed) {
        zsock_destroy(&pSocket);
        return true;
    }
    pSock = pSocket;
    StartReading();
    return false;
}

void cLatestPub::Attach(zloop_t* pNewLoop) {
    pLoop = pNewLoop;
    StartReading();
}

void cLatestPub::StartReading() {
    // The Reading flag keeps the socket from being registered twice.
    if (pLoop == nullptr || pSock == nullptr || Reading) return;
    UNIT_ASSERT(0 == zloop_reader(pLoop, pSock, OnSubscription, this));
    zloop_reader_set_tolerant(pLoop, pSock);
    Reading = true;
}

int cLatestPub::Send(const std::string& Key, const char* pTopic, const std::string& Text) {
    bool Known = false;
    // A known key is updated in its place, which preserves the resend order. Storing comes before
    // sending, so a failed send is still kept for the next subscriber.
    for (Latest_s& L : Latest) {
        if (L.Key != Key) continue;
        L.Topic = pTopic;
        L.Text = Text;
        Known = true;
    }
    if (!Known) Latest.push_back({Key, pTopic, Text});
    return SendTopicAndText(pSock, pTopic, Text);
}

int cLatestPub::OnSubscription(zloop_t*, zsock_t*, void* pArg) {
    static_cast<cLatestPub*>(pArg)->ReadSubscription();
    return 0;
}

void cLatestPub::ReadSubscription() {
    zframe_t* pFrame = zframe_recv(pSock);
    if (pFrame == nullptr) return;
    const size_t Size = zframe_size(pFrame);
    const unsigned char* pData = zframe_data(pFrame);
    // Byte 1 subscribes to the prefix that follows (0 unsubscribes).
    const bool Joins = Size >= 1 && pData[0] == 1;
    const std::string Prefix = Joins ? std::string(reinterpret_cast<const char*>(pData) + 1, Size - 1) : "";
    zframe_destroy(&pFrame);
    if (!Joins) return;
    // An empty prefix matches every topic, and "Gpi" matches "GpiStatus". The resend reaches all
    // subscribers of the topic, not just the new one.
    for (const Latest_s& L : Latest)
        if (L.Topic.compare(0, Prefix.size(), Prefix) == 0) SendTopicAndText(pSock, L.Topic.c_str(), L.Text);
}

void cLatestPub::Close() {
    // The loop must let go of the socket before it is destroyed. pLoop is kept, so a later Bind
    // starts reading again.
    if (Reading && pLoop != nullptr && pSock != nullptr) zloop_reader_end(pLoop, pSock);
    Reading = false;
    zsock_destroy(&pSock);
    Latest.clear();
}
