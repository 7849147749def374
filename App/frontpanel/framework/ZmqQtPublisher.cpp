/*
 * Owns one publishing socket and sends each message as a topic frame followed by a JSON frame.
 * InitSocket creates and binds the socket and has to run before sltZmqPublish, which silently does
 * nothing while there is none.
 */
#include "ZmqQtPublisher.h"

#include <czmq.h>

#include <cstdio>

#include "FpVariant.h"
#include "FpZmq.h"
#include "Platform/UnitAssert.h"
#include "ZmqGuard.h"
#include "ZmqPublisher.h"

cZmqQtPublisher::cZmqQtPublisher(QObject* pParent) : QObject(pParent) {}

cZmqQtPublisher::~cZmqQtPublisher() {
    if (m_pPubSock != nullptr) zsock_destroy(&m_pPubSock);
}

// Every address of the board: the peer check admits only the internal
// network and loopback, whichever address a peer reaches the board by.
void cZmqQtPublisher::InitSocket(const char* pPort) { InitSocket("0.0.0.0", pPort); }

void cZmqQtPublisher::InitSocket(const char* pAddress, const char* pPort) {
    FpZmq::Init();
    QByteArray Endpoint = FpZmq::Endpoint(pAddress, pPort);
    // The old socket goes first, as it may still hold the same port.
    if (m_pPubSock != nullptr) zsock_destroy(&m_pPubSock);
    m_bBound = false;
    zsock_t* pPubSock = ZmqCreatePublisher();
    UNIT_ASSERT(__null != pPubSock);
    m_pPubSock = pPubSock;
    // Installed before the bind, so no peer can connect ahead of it.
    ZmqGuardInstall(m_pPubSock);
    // For TCP a successful bind returns the port number, not zero, so only a negative result is a
    // failure.
    if (zsock_bind(m_pPubSock, "%s", Endpoint.constData()) < 0) {
        if (FpVariant::Get().bBindErrorNamesEndpoint)
            std::printf(BRX_ERROR "Failed to bind socket in ZmqQtPublisher. %s \n", Endpoint.constData());
        else
            std::printf(BRX_ERROR "Failed to bind socket in ZmqQtPublisher.\n");
        return;
    }
    m_bBound = true;
}

void cZmqQtPublisher::sltZmqPublish(const char* pTopic, const char* pJson) {
    if (m_pPubSock == nullptr) return;
    if (pTopic == nullptr || pJson == nullptr) {
        std::printf(BRX_ERROR "sending %s with message \n%s\n", pTopic != nullptr ? pTopic : "(null)",
                    pJson != nullptr ? pJson : "(null)");
        return;
    }
    // Marked as having more to follow, so both frames travel as one message and subscribers can
    // filter on the first.
    int Rc = zstr_sendm(m_pPubSock, pTopic);
    if (Rc == 0) Rc = zstr_send(m_pPubSock, pJson);
    if (Rc != 0) std::printf(BRX_ERROR "sending %s with message \n%s\n", pTopic, pJson);
}
