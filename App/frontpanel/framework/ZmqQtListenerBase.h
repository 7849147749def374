#pragma once
// A ZeroMQ SUB socket polled by a Qt timer on the GUI thread: every tick takes
// at most one whole message and hands it out through sigMessageReceived.

#include <QObject>
#include <QTimer>
#include <cstdint>

typedef struct _zmsg_t zmsg_t;
typedef struct _zsock_t zsock_t;
// CZMQ's message is opaque to Qt's meta-types.
Q_DECLARE_OPAQUE_POINTER(zmsg_t*)

#define ZQT_ERROR "ZQT ERROR : "

class cZmqQtListenerBase : public QObject {
    Q_OBJECT
public:
    explicit cZmqQtListenerBase(QObject* pParent = nullptr);
    ~cZmqQtListenerBase() override;

    void SockInit(const char* pEndpoint);
    void SockSubscribe(const char* pTopic);
    void SockUnSubscribe(const char* pTopic);
    void StartPolling(uint16_t PeriodMs);
    void CloseSocket();

    bool IsSocketReady() const { return m_bSocketReady; }
    bool IsPolling() const { return m_pPollTimer->isActive(); }

signals:
    void sigMessageReceived(zmsg_t* pMessage);

public slots:
    void PollMyListener();

private:
    QTimer* m_pPollTimer;
    zsock_t* m_pSubSock = nullptr;
    bool m_bSocketReady = false;
    bool m_bTopicsAssigned = false;
};
