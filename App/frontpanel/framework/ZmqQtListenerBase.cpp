/*
 * Receives messages on a SUB socket and passes each one on by signal from a timer tick, without a
 * thread of its own. The calls must come in the order SockInit, SockSubscribe, StartPolling; two
 * flags record the progress, and a call made too early prints an error and does nothing.
 * CloseSocket resets both flags, so the whole sequence is needed again.
 */
#include "ZmqQtListenerBase.h"

#include <czmq.h>

#include <cstdio>
#include <cstring>

#include "FpZmq.h"
#include "ZmqRejoin.h"

// The timer has no parent, so the destructor must delete it.
cZmqQtListenerBase::cZmqQtListenerBase(QObject* pParent) : QObject(pParent), m_pPollTimer(new QTimer()) {
    m_pPollTimer->stop();
}

cZmqQtListenerBase::~cZmqQtListenerBase() {
    // The watch was given this socket, so it is stopped before the socket is destroyed;
    // CloseSocket keeps the same order.
    ZmqRejoinStop(&m_pRejoin);
    if (m_pSubSock != nullptr) zsock_destroy(&m_pSubSock);
    delete m_pPollTimer;
}

void cZmqQtListenerBase::SockInit(const char* pEndpoint) {
    if (pEndpoint == nullptr) {
        std::printf(ZQT_ERROR "Null input to SockInit().\n");
        return;
    }
    FpZmq::Init();
    // A repeated call starts afresh: polling stops and earlier subscriptions are lost with the old
    // socket.
    if (m_pSubSock != nullptr) CloseSocket();
    m_bSocketReady = false;
    m_bTopicsAssigned = false;
    char Endpoint[32];
    std::snprintf(Endpoint, sizeof(Endpoint), "%s", pEndpoint);
    m_pSubSock = zsock_new(ZMQ_SUB);
    if (m_pSubSock == nullptr) return;
    // Receives never wait: a tick that finds nothing returns at once.
    zsock_set_rcvtimeo(m_pSubSock, 0);
    // Limits apply to connections made afterwards, so they come first.
    zmq_setsockopt(zsock_resolve(m_pSubSock), ZMQ_MAXMSGSIZE, &m_MaxMessageBytes, sizeof m_MaxMessageBytes);
    zsock_set_rcvhwm(m_pSubSock, kReceiveQueueMessages);
    zsock_set_rcvbuf(m_pSubSock, kReceiveBufferBytes);
    if (zsock_connect(m_pSubSock, "%s", Endpoint) != 0) {
        std::printf(ZQT_ERROR "Unable to connect to socket: %s\n", Endpoint);
        // zsock_destroy() also sets the pointer to null, and the ready flag is still false, so
        // later calls are refused.
        zsock_destroy(&m_pSubSock);
        return;
    }
    m_pRejoin = ZmqRejoinWatch(m_pSubSock, Endpoint);
    m_bSocketReady = true;
}

void cZmqQtListenerBase::SockSubscribe(const char* pTopic) {
    if (!m_bSocketReady) {
        std::printf(ZQT_ERROR "You must initialize the socket before assigning topics.\n");
        return;
    }
    // ZeroMQ matches topics by prefix: subscribing to "ab" also brings in "abc". The newest-wins
    // comparison in PollMyListener takes the whole topic frame instead.
    if (pTopic != nullptr && m_pSubSock != nullptr) zsock_set_subscribe(m_pSubSock, pTopic);
    m_bTopicsAssigned = true;
}

// Leaves m_bTopicsAssigned set, so polling may start or go on even after the last topic is gone.
void cZmqQtListenerBase::SockUnSubscribe(const char* pTopic) {
    if (!m_bSocketReady) {
        std::printf(ZQT_ERROR "You must initialize the socket before unsubscribing topics.\n");
        return;
    }
    if (pTopic != nullptr && m_pSubSock != nullptr) zsock_set_unsubscribe(m_pSubSock, pTopic);
}

void cZmqQtListenerBase::StartPolling(uint16_t PeriodMs) {
    if (!m_bSocketReady || !m_bTopicsAssigned) {
        std::printf(ZQT_ERROR "Socket must be initialized and assigned topics before polling starts.\n");
        return;
    }
    // Started twice must still poll once per tick.
    disconnect(m_pPollTimer, &QTimer::timeout, this, &cZmqQtListenerBase::PollMyListener);
    if (!connect(m_pPollTimer, &QTimer::timeout, this, &cZmqQtListenerBase::PollMyListener)) {
        std::printf(ZQT_ERROR "Unable to connect timer to slot in ZmqQtListener.\n");
        return;
    }
    m_pPollTimer->setSingleShot(false);
    m_pPollTimer->start(PeriodMs);
}

void cZmqQtListenerBase::PollMyListener() {
    // This slot is public and can be called without the timer, so the socket may be absent.
    if (m_pSubSock == nullptr) return;
    ZmqRejoinCheck(m_pRejoin);
    // With one message a tick and no newest-wins topics there is nothing to compare, so the list
    // is skipped.
    if (m_MaxPerTick == 1 && m_NewestWins.isEmpty()) {
        zmsg_t* pMessage = zmsg_recv(m_pSubSock);
        if (pMessage == nullptr) return;
        // The message is destroyed as soon as the emit returns. Receivers must be connected
        // directly and copy what they need; a queued one would get a dead pointer.
        emit sigMessageReceived(pMessage);
        zmsg_destroy(&pMessage);
        return;
    }
    // Everything waiting (up to the bound) first, in order; a newer state
    // message replaces the older one of its topic.
    QList<zmsg_t*> Taken;
    for (uint16_t n = 0; n < m_MaxPerTick; ++n) {
        zmsg_t* pMessage = zmsg_recv(m_pSubSock);
        if (pMessage == nullptr) break;
        zframe_t* pTopic = zmsg_first(pMessage);
        const QByteArray Topic = pTopic != nullptr
                                     ? QByteArray(reinterpret_cast<const char*>(zframe_data(pTopic)),
                                                  static_cast<int>(zframe_size(pTopic)))
                                     : QByteArray();
        // With A as a newest-wins topic and A1, B1, A2 waiting, A1 is dropped when A2 arrives and
        // B1, A2 are handed out: the newer message takes its own place in the order, not that of
        // the old one.
        if (m_NewestWins.contains(Topic)) {
            for (int i = 0; i < Taken.size(); ++i) {
                zframe_t* pOld = zmsg_first(Taken[i]);
                if (pOld != nullptr && zframe_size(pOld) == size_t(Topic.size()) &&
                    std::memcmp(zframe_data(pOld), Topic.constData(), size_t(Topic.size())) == 0) {
                    zmsg_destroy(&Taken[i]);
                    Taken.removeAt(i);
                    // One match is enough, because each arrival has already removed its
                    // predecessor.
                    break;
                }
            }
        }
        Taken.append(pMessage);
    }
    // Handed out only after collecting ends, since a message already emitted could no longer be
    // replaced.
    for (zmsg_t* pMessage : Taken) {
        emit sigMessageReceived(pMessage);
        zmsg_destroy(&pMessage);
    }
}

void cZmqQtListenerBase::CloseSocket() {
    m_pPollTimer->stop();
    ZmqRejoinStop(&m_pRejoin);
    if (m_pSubSock != nullptr) zsock_destroy(&m_pSubSock);
    m_bSocketReady = false;
    m_bTopicsAssigned = false;
}
