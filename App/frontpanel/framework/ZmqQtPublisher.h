#pragma once
// A ZeroMQ PUB socket behind a Qt slot: topic frame, then the text frame.

#include <QByteArray>
#include <QObject>

typedef struct _zsock_t zsock_t;

#define BRX_ERROR "BRX_ERROR : "

class cZmqQtPublisher : public QObject {
    Q_OBJECT
public:
    explicit cZmqQtPublisher(QObject* pParent = nullptr);
    ~cZmqQtPublisher() override;

    // Binds on 0.0.0.0, under the peer check.
    void InitSocket(const char* pPort);
    void InitSocket(const char* pAddress, const char* pPort);

    bool IsBound() const { return m_bBound; }

public slots:
    void sltZmqPublish(const char* pTopic, const char* pJson);

private:
    zsock_t* m_pPubSock = nullptr;
    bool m_bBound = false;
};
