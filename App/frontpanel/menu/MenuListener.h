#pragma once
// Common part of the menu program's topic listeners: connect, subscribe the
// topics, pop topic and text from each message and hand both to the topic
// switch of the subclass.

#include <QByteArray>
#include <QList>

#include "ZmqQtListenerBase.h"

class QTimer;

#define WEBBASE_ERROR "WEBBASE_ERROR: "

class cMenuListener : public cZmqQtListenerBase {
    Q_OBJECT
public:
    ~cMenuListener() override;
    // True once it polls.
    bool IsListening() const;

protected:
    cMenuListener(QObject* pParent, QList<const char*> Topics, const char* pMissingFrameLine,
                  const char* pConnectFailLine);
    // Connects to "tcp://address:port", subscribes and polls every PeriodMs.
    // With Drain every tick takes all that is waiting, not one message.
    void Start(const char* pAddress, const char* pPort, uint16_t PeriodMs, bool Drain);
    virtual void HandleTopic(const char* pTopic, const char* pText) = 0;

private slots:
    void sltNewMessage(zmsg_t* pMessage);
    void sltDrain();

private:
    QList<const char*> m_Topics;
    const char* m_pMissingFrameLine;
    const char* m_pConnectFailLine;
    QTimer* m_pDrainTimer = nullptr;
    unsigned m_Received = 0;
    bool m_bListening = false;
};
