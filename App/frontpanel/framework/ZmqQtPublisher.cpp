#include "ZmqQtPublisher.h"

#include <czmq.h>

#include <QTimer>
#include <cstdio>

#include "FpVariant.h"
#include "FpZmq.h"
#include "NetworkManageIp.h"
#include "Platform/UnitAssert.h"
#include "ZmqGuard.h"
#include "ZmqPublisher.h"

cZmqQtPublisher::cZmqQtPublisher(QObject* pParent) : QObject(pParent) {}

cZmqQtPublisher::~cZmqQtPublisher() {
    if (m_pPubSock != nullptr) zsock_destroy(&m_pPubSock);
}

void cZmqQtPublisher::InitSocket(const char* pPort) {
    QByteArray Own = cNetworkManageIp::GetBoardIpForInterface("eth0").toLatin1();
    if (Own.isEmpty()) {
        // No internal address (a host without eth0): stay on this machine.
        std::printf(BRX_ERROR "No eth0 address, binding on 127.0.0.1.\n");
        Own = "127.0.0.1";
    }
    InitSocket(Own.constData(), pPort);
}

void cZmqQtPublisher::InitSocketOnInterface(const char* pInterface, const char* pPort) {
    m_WaitInterface = pInterface;
    m_WaitPort = pPort;
    const QByteArray Own =
        cNetworkManageIp::GetBoardIpForInterface(QString::fromLatin1(m_WaitInterface)).toLatin1();
    if (!Own.isEmpty()) {
        if (m_pBindTimer != nullptr) m_pBindTimer->stop();
        InitSocket(Own.constData(), pPort);
        return;
    }
    std::printf(BRX_ERROR "No %s address yet: port %s is bound once it has one.\n",
                m_WaitInterface.constData(), m_WaitPort.constData());
    if (m_pBindTimer == nullptr) {
        m_pBindTimer = new QTimer(this);
        connect(m_pBindTimer, &QTimer::timeout, this, &cZmqQtPublisher::sltRetryBind);
    }
    m_pBindTimer->start(1000);
}

bool cZmqQtPublisher::IsWaitingForAddress() const {
    return m_pBindTimer != nullptr && m_pBindTimer->isActive();
}

void cZmqQtPublisher::sltRetryBind() {
    const QByteArray Own =
        cNetworkManageIp::GetBoardIpForInterface(QString::fromLatin1(m_WaitInterface)).toLatin1();
    if (Own.isEmpty()) return;
    m_pBindTimer->stop();
    std::printf("Publisher: %s has %s now, binding port %s.\n", m_WaitInterface.constData(), Own.constData(),
                m_WaitPort.constData());
    InitSocket(Own.constData(), m_WaitPort.constData());
}

void cZmqQtPublisher::InitSocket(const char* pAddress, const char* pPort) {
    FpZmq::Init();
    QByteArray Endpoint = FpZmq::Endpoint(pAddress, pPort);
    if (m_pPubSock != nullptr) zsock_destroy(&m_pPubSock);
    m_bBound = false;
    zsock_t* pPubSock = ZmqCreatePublisher();
    UNIT_ASSERT(__null != pPubSock);
    m_pPubSock = pPubSock;
    ZmqGuardInstall(m_pPubSock);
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
    int Rc = zstr_sendm(m_pPubSock, pTopic);
    if (Rc == 0) Rc = zstr_send(m_pPubSock, pJson);
    if (Rc != 0) std::printf(BRX_ERROR "sending %s with message \n%s\n", pTopic, pJson);
}
