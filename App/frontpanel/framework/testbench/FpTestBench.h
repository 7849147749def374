#pragma once
// Test bench of the touch-screen programs: pages run off-screen, take
// messages over real ZeroMQ (tcp://127.0.0.1 on free ports), are tapped like
// a finger would, and are pictured as PNGs.

#include <QAbstractButton>
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "FpVariant.h"

class QApplication;
class QWidget;
class cZmqQtPublisher;
typedef struct _zsock_t zsock_t;

namespace FpTest {

// The QApplication of the test program: off-screen, text at 72 dpi.
QApplication* EnsureApplication();
// Selects a build and fills the colour and style tables from the test
// program's AddColors/AddStyles.
void UseBuild(FpBuild_e Build);

// A TCP port on 127.0.0.1 that nobody listens on right now.
int FreeTcpPort();
// Runs the event loop until Done is true; false when MaxWaitMs passed first.
bool PumpUntil(const std::function<bool()>& Done, int MaxWaitMs = 5000);

// Finds a button by its text among the widget's children.
QAbstractButton* FindButton(QWidget* pRoot, const QString& Text);
// Taps the button with a synthesized press and release at its centre.
void Tap(QAbstractButton* pButton);

// Writes <UNIT_SCREENSHOT_DIR or ./screenshots>/<Name>.png as the panel shows
// it; returns the path, empty on failure.
QString Screenshot(QWidget* pWidget, const QString& Name);

// A peer that publishes to a listener under test. Bound on 127.0.0.1 on a
// free port; it sees the listener's subscriptions, so a test can wait until
// a message is sure to be delivered.
class PeerPublisher {
public:
    // FixedPort 0: a free port. Port() is 0 when the bind failed.
    explicit PeerPublisher(int FixedPort = 0);
    ~PeerPublisher();
    int Port() const { return m_iPort; }
    QByteArray PortText() const { return QByteArray::number(m_iPort); }
    // Waits until a subscription for the topic arrived.
    bool WaitForSubscription(const QByteArray& Topic, int MaxWaitMs = 5000);
    void Send(const QByteArray& Topic, const QByteArray& Text);
    void SendFrames(const QList<QByteArray>& Frames);

private:
    zsock_t* m_pSock = nullptr;
    int m_iPort = 0;
    QList<QByteArray> m_Subscriptions;
};

// A peer that listens to a publisher under test.
class PeerSubscriber {
public:
    PeerSubscriber(const QByteArray& Endpoint, const QList<QByteArray>& Topics);
    ~PeerSubscriber();
    // Receives one whole message, running the event loop meanwhile.
    bool Receive(QList<QByteArray>* pFrames, int MaxWaitMs = 5000);
    // Publishes probes on the publisher until one arrives, so that later
    // messages are not lost to the subscription still being set up.
    bool SyncWith(cZmqQtPublisher* pPublisher, int MaxWaitMs = 5000);

private:
    zsock_t* m_pSock = nullptr;
};

}  // namespace FpTest
