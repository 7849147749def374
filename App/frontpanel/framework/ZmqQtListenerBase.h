#pragma once
// A ZeroMQ SUB socket polled by a Qt timer on the GUI thread: every tick takes
// whole messages (one by default, up to SetMaxMessagesPerTick) and hands them
// out through sigMessageReceived. Its queues are bounded and it takes no frame
// above its size limit, so a flood cannot pile up behind it or grow it; a
// peer dropped for an oversized frame is attached again on the next tick.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <cstdint>

typedef struct _zmsg_t zmsg_t;
typedef struct _zsock_t zsock_t;
struct ZmqRejoin;
// CZMQ's message is opaque to Qt's meta-types.
Q_DECLARE_OPAQUE_POINTER(zmsg_t*)

#define ZQT_ERROR "ZQT ERROR : "

class cZmqQtListenerBase : public QObject {
    Q_OBJECT
public:
    explicit cZmqQtListenerBase(QObject* pParent = nullptr);
    ~cZmqQtListenerBase() override;

    // Largest frame taken (ZMQ_MAXMSGSIZE); bigger ones close the peer's
    // connection, which the listener then makes again. Receive queue: messages held by ZeroMQ and bytes by
    // the kernel.
    static constexpr int64_t kDefaultMaxMessageBytes = 256 * 1024;
    static constexpr int kReceiveQueueMessages = 1000;
    static constexpr int kReceiveBufferBytes = 256 * 1024;

    // Set before SockInit.
    void SetMaxMessageBytes(int64_t MaxBytes) { m_MaxMessageBytes = MaxBytes; }
    // What is waiting is taken up to this many messages a tick.
    void SetMaxMessagesPerTick(uint16_t MaxMessages) { m_MaxPerTick = MaxMessages > 0 ? MaxMessages : 1; }
    // Messages of this exact topic carry a whole state: of those taken in one
    // tick only the newest is handed out.
    void SetNewestWins(const char* pTopic) { m_NewestWins.append(QByteArray(pTopic)); }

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
    ZmqRejoin* m_pRejoin = nullptr;
    bool m_bSocketReady = false;
    bool m_bTopicsAssigned = false;
    int64_t m_MaxMessageBytes = kDefaultMaxMessageBytes;
    uint16_t m_MaxPerTick = 1;
    QList<QByteArray> m_NewestWins;
};
