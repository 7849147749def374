#include "ZmqQtListenerBase.h"

#include <czmq.h>

#include <cstdio>

#include "FpZmq.h"

cZmqQtListenerBase::cZmqQtListenerBase(QObject* pParent) : QObject(pParent), m_pPollTimer(new QTimer()) {
    m_pPollTimer->stop();
}

cZmqQtListenerBase::~cZmqQtListenerBase() {
    if (m_pSubSock != nullptr) zsock_destroy(&m_pSubSock);
    delete m_pPollTimer;
}

void cZmqQtListenerBase::SockInit(const char* pEndpoint) {
    if (pEndpoint == nullptr) {
        std::printf(ZQT_ERROR "Null input to SockInit().\n");
        return;
    }
    FpZmq::Init();
    if (m_pSubSock != nullptr) CloseSocket();
    m_bSocketReady = false;
    m_bTopicsAssigned = false;
    char Endpoint[32];
    std::snprintf(Endpoint, sizeof(Endpoint), "%s", pEndpoint);
    m_pSubSock = zsock_new(ZMQ_SUB);
    if (m_pSubSock == nullptr) return;
    // Receives never wait: a tick that finds nothing returns at once.
    zsock_set_rcvtimeo(m_pSubSock, 0);
    if (zsock_connect(m_pSubSock, "%s", Endpoint) != 0) {
        std::printf(ZQT_ERROR "Unable to connect to socket: %s\n", Endpoint);
        zsock_destroy(&m_pSubSock);
        return;
    }
    m_bSocketReady = true;
}

void cZmqQtListenerBase::SockSubscribe(const char* pTopic) {
    if (!m_bSocketReady) {
        std::printf(ZQT_ERROR "You must initialize the socket before assigning topics.\n");
        return;
    }
    if (pTopic != nullptr && m_pSubSock != nullptr) zsock_set_subscribe(m_pSubSock, pTopic);
    m_bTopicsAssigned = true;
}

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
    if (m_pSubSock == nullptr) return;
    zmsg_t* pMessage = zmsg_recv(m_pSubSock);
    if (pMessage == nullptr) return;
    emit sigMessageReceived(pMessage);
    zmsg_destroy(&pMessage);
}

void cZmqQtListenerBase::CloseSocket() {
    m_pPollTimer->stop();
    if (m_pSubSock != nullptr) zsock_destroy(&m_pSubSock);
    m_bSocketReady = false;
    m_bTopicsAssigned = false;
}
