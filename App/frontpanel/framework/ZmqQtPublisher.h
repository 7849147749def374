#pragma once
// A ZeroMQ PUB socket behind a Qt slot: topic frame, then the text frame.

#include <QByteArray>
#include <QObject>

class QTimer;

typedef struct _zsock_t zsock_t;

#define BRX_ERROR "BRX_ERROR : "

class cZmqQtPublisher : public QObject {
    Q_OBJECT
public:
    explicit cZmqQtPublisher(QObject* pParent = nullptr);
    ~cZmqQtPublisher() override;

    // Binds on this board's own eth0 address (the internal network), so the
    // port is not offered on the management network.
    void InitSocket(const char* pPort);
    void InitSocket(const char* pAddress, const char* pPort);
    // Binds on the interface's own address. Without one yet it reports so and
    // binds once the address is there (checked every second), never on all
    // interfaces.
    void InitSocketOnInterface(const char* pInterface, const char* pPort);

    bool IsWaitingForAddress() const;

    bool IsBound() const { return m_bBound; }

public slots:
    void sltZmqPublish(const char* pTopic, const char* pJson);

private slots:
    void sltRetryBind();

private:
    zsock_t* m_pPubSock = nullptr;
    QTimer* m_pBindTimer = nullptr;
    QByteArray m_WaitInterface;
    QByteArray m_WaitPort;
    bool m_bBound = false;
};
