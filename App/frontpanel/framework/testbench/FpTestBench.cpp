/*
 * Gives tests a shared off-screen QApplication, ZeroMQ peers on loopback, and helpers that tap and
 * picture widgets. UseBuild creates the application if needed and then fills the style tables for
 * the chosen build, so a test calls it before making pages. Waiting goes through PumpUntil, which
 * runs the Qt event loop on the calling thread, so timers and slots of the code under test go on
 * while a peer waits. Each peer owns one czmq socket and destroys it in its destructor.
 */
#include "FpTestBench.h"

#include <arpa/inet.h>
#include <czmq.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "ButtonStyle.h"
#include "FpStartup.h"
#include "FpZmq.h"
#include "LabelStyle.h"
#include "ScreenCapture.h"
#include "SysColor.h"
#include "ZmqQtPublisher.h"

namespace FpTest {

namespace {
const char* const pSyncTopic = "FpBenchSync";
}

// Created on the first call and kept for the life of the process; later calls return the same
// object.
QApplication* EnsureApplication() {
    static QApplication* pApp = nullptr;
    if (pApp != nullptr) return pApp;
    // A platform set from outside wins, so the same tests can also run on a visible display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    FpStartup::BeforeApplication(FpVariant::Get().Build);
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int Argc = 1;
    static char Name[] = "fptest";
    static char* Argv[] = {Name, nullptr};
    pApp = new QApplication(Argc, Argv);
    return pApp;
}

// Select comes before the three Init calls, so the tables are filled with the new build in force.
void UseBuild(FpBuild_e Build) {
    EnsureApplication();
    FpVariant::Select(Build);
    cSysColor::Init();
    cButtonStyle::Init();
    cLabelStyle::Init();
}

namespace {
// Tries a bind on loopback and gives the port up again, so the answer holds only for that moment.
// A failed socket call counts as not free.
bool TcpPortIsFree(int Port) {
    int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) return false;
    struct sockaddr_in Addr = {};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Addr.sin_port = htons(static_cast<uint16_t>(Port));
    const bool Free = ::bind(Fd, reinterpret_cast<struct sockaddr*>(&Addr), sizeof(Addr)) == 0;
    ::close(Fd);
    return Free;
}
}  // namespace

int FreeTcpPort() {
    // Below the kernel's ephemeral range: a port it hands out (to any test's
    // outgoing connection or bind to port 0) could be taken again before the
    // caller binds it. Where each process starts differs, so parallel tests
    // seldom look at the same ports.
    constexpr int First = 20000;
    constexpr int Count = 12000;
    // Process 1234 gives 1234 * 7919 = 9772046, modulo 12000 is 4046, so its search starts at port
    // 24046. Unsigned arithmetic lets a large product wrap harmlessly.
    static int Next = static_cast<int>((static_cast<unsigned>(::getpid()) * 7919u) % Count);
    for (int Tries = 0; Tries < Count; Tries++) {
        const int Port = First + Next;
        // Moves on before the port is tested, so the next call does not offer the same port while
        // the caller has yet to bind it.
        Next = (Next + 1) % Count;
        if (TcpPortIsFree(Port)) return Port;
    }
    return -1;
}

// Done is checked before the deadline, so it runs at least once, even with a wait of 0.
bool PumpUntil(const std::function<bool()>& Done, int MaxWaitMs) {
    QDeadlineTimer Deadline(MaxWaitMs);
    while (!Done()) {
        if (Deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QAbstractButton* FindButton(QWidget* pRoot, const QString& Text) {
    if (pRoot == nullptr) return nullptr;
    for (QAbstractButton* pButton : pRoot->findChildren<QAbstractButton*>())
        if (pButton->text() == Text) return pButton;
    return nullptr;
}

void Tap(QAbstractButton* pButton) {
    if (pButton == nullptr) return;
    QTest::mouseClick(pButton, Qt::LeftButton, Qt::NoModifier, pButton->rect().center());
}

QString Screenshot(QWidget* pWidget, const QString& Name) {
    QString Dir = QString::fromLocal8Bit(qgetenv("UNIT_SCREENSHOT_DIR"));
    if (Dir.isEmpty()) Dir = QDir::currentPath() + QStringLiteral("/screenshots");
    QString Path = Dir + QLatin1Char('/') + Name + QStringLiteral(".png");
    return FpCapture::Grab(pWidget, Path) ? Path : QString();
}

// A free port can be taken between the probe and the bind, so each new try asks for another one. A
// fixed port is simply tried again.
PeerPublisher::PeerPublisher(int FixedPort) {
    FpZmq::Init();
    // Unlike PUB, an XPUB socket lets the program read incoming subscriptions, which
    // WaitForSubscription relies on.
    m_pSock = zsock_new(ZMQ_XPUB);
    for (int iTry = 0; iTry < 20 && m_pSock != nullptr; ++iTry) {
        int iPort = FixedPort > 0 ? FixedPort : FreeTcpPort();
        if (iPort > 0 && zsock_bind(m_pSock, "tcp://127.0.0.1:%d", iPort) >= 0) {
            m_iPort = iPort;
            break;
        }
    }
}

PeerPublisher::~PeerPublisher() {
    if (m_pSock != nullptr) zsock_destroy(&m_pSock);
}

bool PeerPublisher::WaitForSubscription(const QByteArray& Topic, int MaxWaitMs) {
    if (m_pSock == nullptr) return false;
    return PumpUntil(
        [&] {
            while (zsock_events(m_pSock) & ZMQ_POLLIN) {
                zframe_t* pFrame = zframe_recv(m_pSock);
                if (pFrame == nullptr) break;
                // A subscription frame is byte 1 followed by the topic; byte 0 would cancel one.
                // Cancellations are skipped, so a topic once seen stays in the list. The later
                // match is exact: "Topic" does not answer a wait for "TopicA".
                if (zframe_size(pFrame) >= 1 && zframe_data(pFrame)[0] == 1)
                    m_Subscriptions.append(QByteArray(reinterpret_cast<const char*>(zframe_data(pFrame)) + 1,
                                                      static_cast<int>(zframe_size(pFrame)) - 1));
                zframe_destroy(&pFrame);
            }
            return m_Subscriptions.contains(Topic);
        },
        MaxWaitMs);
}

void PeerPublisher::Send(const QByteArray& Topic, const QByteArray& Text) { SendFrames({Topic, Text}); }

void PeerPublisher::SendFrames(const QList<QByteArray>& Frames) {
    if (m_pSock == nullptr) return;
    for (int i = 0; i < Frames.size(); ++i) {
        zframe_t* pFrame = zframe_new(Frames.at(i).constData(), static_cast<size_t>(Frames.at(i).size()));
        // ZFRAME_MORE on all but the last frame joins them into one message. zframe_send takes
        // over the frame, so nothing is freed here.
        zframe_send(&pFrame, m_pSock, i + 1 < Frames.size() ? ZFRAME_MORE : 0);
    }
}

PeerSubscriber::PeerSubscriber(const QByteArray& Endpoint, const QList<QByteArray>& Topics) {
    FpZmq::Init();
    m_pSock = zsock_new(ZMQ_SUB);
    if (m_pSock == nullptr) return;
    // With a timeout of 0 zmsg_recv returns at once, leaving the waiting to PumpUntil and the
    // event loop running.
    zsock_set_rcvtimeo(m_pSock, 0);
    for (const QByteArray& Topic : Topics) zsock_set_subscribe(m_pSock, Topic.constData());
    zsock_set_subscribe(m_pSock, pSyncTopic);
    // The endpoint goes through "%s" because zsock_connect expects a printf format.
    zsock_connect(m_pSock, "%s", Endpoint.constData());
}

PeerSubscriber::~PeerSubscriber() {
    if (m_pSock != nullptr) zsock_destroy(&m_pSock);
}

bool PeerSubscriber::Receive(QList<QByteArray>* pFrames, int MaxWaitMs) {
    pFrames->clear();
    if (m_pSock == nullptr) return false;
    return PumpUntil(
        [&] {
            zmsg_t* pMessage = zmsg_recv(m_pSock);
            if (pMessage == nullptr) return false;
            for (zframe_t* pFrame = zmsg_first(pMessage); pFrame != nullptr; pFrame = zmsg_next(pMessage))
                pFrames->append(QByteArray(reinterpret_cast<const char*>(zframe_data(pFrame)),
                                           static_cast<int>(zframe_size(pFrame))));
            zmsg_destroy(&pMessage);
            return true;
        },
        MaxWaitMs);
}

bool PeerSubscriber::SyncWith(cZmqQtPublisher* pPublisher, int MaxWaitMs) {
    QDeadlineTimer Deadline(MaxWaitMs);
    QList<QByteArray> Frames;
    while (!Deadline.hasExpired()) {
        // A PUB socket drops what nobody has subscribed to yet, so probes are repeated until one
        // gets through.
        pPublisher->sltZmqPublish(pSyncTopic, "probe");
        if (Receive(&Frames, 20) && !Frames.isEmpty() && Frames.first() == pSyncTopic) {
            // Drop probes still on their way.
            while (Receive(&Frames, 20)) {
            }
            return true;
        }
    }
    return false;
}

}  // namespace FpTest
