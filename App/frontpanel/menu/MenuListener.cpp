/*
 * Turns the messages of a subscribed socket into HandleTopic calls. Start connects, subscribes and
 * picks a rhythm: the base class's polling, or a timer whose tick empties the queue. Messages come
 * back through sigMessageReceived to sltNewMessage, which also counts them, and sltDrain reads
 * that count to see whether a poll brought anything.
 */
#include "MenuListener.h"

#include <czmq.h>

#include <QTimer>
#include <cstdio>

#include "FpZmq.h"

namespace {
// A bound on one tick's work, so a flood cannot hold the screen.
const unsigned MaxDrainPerTick = 256;
}  // namespace

cMenuListener::cMenuListener(QObject* pParent, QList<const char*> Topics, const char* pMissingFrameLine,
                             const char* pConnectFailLine)
    : cZmqQtListenerBase(pParent),
      m_Topics(std::move(Topics)),
      m_pMissingFrameLine(pMissingFrameLine),
      m_pConnectFailLine(pConnectFailLine) {}

cMenuListener::~cMenuListener() {
    if (IsSocketReady()) {
        // Subscriptions are undone while the socket still exists, before CloseSocket.
        for (const char* pTopic : m_Topics) SockUnSubscribe(pTopic);
    }
    CloseSocket();
}

bool cMenuListener::IsListening() const { return m_bListening; }

void cMenuListener::Start(const char* pAddress, const char* pPort, uint16_t PeriodMs, bool Drain) {
    SockInit(FpZmq::Endpoint(pAddress != nullptr ? pAddress : "", pPort).constData());
    for (const char* pTopic : m_Topics) SockSubscribe(pTopic);
    // With UniqueConnection a repeated connect fails, so a second Start ends here instead of
    // delivering each message twice.
    if (!connect(this, &cZmqQtListenerBase::sigMessageReceived, this, &cMenuListener::sltNewMessage,
                 Qt::UniqueConnection)) {
        std::printf(ZQT_ERROR "%s\n", m_pConnectFailLine);
        return;
    }
    if (!IsSocketReady()) return;
    if (!Drain) {
        StartPolling(PeriodMs);
        m_bListening = IsPolling();
        return;
    }
    if (m_pDrainTimer == nullptr) {
        m_pDrainTimer = new QTimer(this);
        connect(m_pDrainTimer, &QTimer::timeout, this, &cMenuListener::sltDrain);
    }
    m_pDrainTimer->start(PeriodMs);
    m_bListening = true;
}

void cMenuListener::sltDrain() {
    for (unsigned i = 0; i < MaxDrainPerTick; ++i) {
        const unsigned Before = m_Received;
        PollMyListener();
        // An unchanged count means that nothing was waiting, so the tick ends early.
        if (m_Received == Before) break;
    }
}

void cMenuListener::sltNewMessage(zmsg_t* pMessage) {
    ++m_Received;
    char* pTopic = zmsg_popstr(pMessage);
    char* pText = zmsg_popstr(pMessage);
    if (pTopic == nullptr || pText == nullptr) {
        std::printf(ZQT_ERROR "%s\n", m_pMissingFrameLine);
    } else {
        // Both strings are freed right after this call, so a subclass must copy what it keeps.
        HandleTopic(pTopic, pText);
    }
    zstr_free(&pTopic);
    zstr_free(&pText);
}
