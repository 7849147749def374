#include "ZmqPublisherWatch.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ZmqPublisher.h"

namespace {
const char DROP_FORMAT[] =
    "ZMQ_ERROR : dropped a subscriber at %s: it sent more than %u bytes of subscriptions on one connection.";
const int WATCHED_EVENTS = ZMQ_EVENT_ACCEPTED | ZMQ_EVENT_CONNECTED | ZMQ_EVENT_MONITOR_STOPPED;

struct tsWatcher {
    int WakeFd = -1;
    int EpollFd = -1;
    std::vector<void*> Incoming;  // monitor readers made by the publishers' threads
};

// Heap-held and never freed, as the guard's: a watcher may still run while
// the process runs its exit handlers.
struct tsWatchState {
    std::mutex Lock;
    std::map<void*, tsWatcher*> Watchers;  // one a context
    std::set<std::string> Dropped;
    unsigned NextId = 0;
};

tsWatchState& State() {
    static tsWatchState* pState = new tsWatchState;
    return *pState;
}

// Who a watched descriptor is: a descriptor closed by ZeroMQ may be reused
// for another socket before its report here, which must then be left alone.
struct tsPeer {
    sockaddr_storage Local;
    sockaddr_storage Remote;
};

bool Names(int Fd, tsPeer& Peer) {
    std::memset(&Peer, 0, sizeof Peer);
    socklen_t LocalLen = sizeof Peer.Local;
    socklen_t RemoteLen = sizeof Peer.Remote;
    if (getsockname(Fd, reinterpret_cast<sockaddr*>(&Peer.Local), &LocalLen) != 0) return false;
    if (getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer.Remote), &RemoteLen) != 0) return false;
    const int Family = Peer.Local.ss_family;
    return Family == AF_INET || Family == AF_INET6;
}

bool SamePeer(const tsPeer& A, const tsPeer& B) { return std::memcmp(&A, &B, sizeof A) == 0; }

unsigned Port(const sockaddr_storage& Address) {
    if (Address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(Address).sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6&>(Address).sin6_port);
}

std::string Text(const sockaddr_storage& Address) {
    char Buffer[INET6_ADDRSTRLEN] = "";
    if (Address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(Address).sin_addr, Buffer, sizeof Buffer);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(Address).sin6_addr, Buffer, sizeof Buffer);
    return Buffer;
}

// The port of a "tcp://host:port" endpoint as the monitor reports it; 0 for
// any other transport.
unsigned EndpointPort(const std::string& Endpoint) {
    if (Endpoint.compare(0, 6, "tcp://") != 0) return 0;
    const size_t Colon = Endpoint.rfind(':');
    if (Colon == std::string::npos || Colon + 1 >= Endpoint.size()) return 0;
    char* pEnd = nullptr;
    const unsigned long Value = std::strtoul(Endpoint.c_str() + Colon + 1, &pEnd, 10);
    return *pEnd == '\0' && Value <= 65535 ? static_cast<unsigned>(Value) : 0;
}

// What the peer has sent on the connection since it opened; false when the
// kernel does not say.
bool BytesReceived(int Fd, uint64_t& Bytes) {
    tcp_info Info;
    socklen_t Size = sizeof Info;
    std::memset(&Info, 0, sizeof Info);
    if (getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &Info, &Size) != 0) return false;
    if (Size < offsetof(tcp_info, tcpi_bytes_received) + sizeof Info.tcpi_bytes_received) return false;
    Bytes = Info.tcpi_bytes_received;
    return true;
}

void NoteDrop(const std::string& Address) {
    tsWatchState& S = State();
    {
        std::lock_guard<std::mutex> Guard(S.Lock);
        if (!S.Dropped.insert(Address).second) return;
    }
    std::printf(DROP_FORMAT, Address.c_str(), static_cast<unsigned>(ZMQ_PUBLISHER_PEER_BYTES));
    std::printf("\n");
    std::fflush(stdout);
}

class cPeerWatch {
public:
    explicit cPeerWatch(tsWatcher* pWatcher) : m_pWatcher(pWatcher) {}

    // A connection the publisher accepted (its local port is the endpoint's)
    // or made (its remote port is).
    void Add(int Fd, bool bAccepted, const std::string& Endpoint) {
        const unsigned EndPort = EndpointPort(Endpoint);
        tsPeer Peer;
        if (EndPort == 0 || !Names(Fd, Peer)) return;
        if ((bAccepted ? Port(Peer.Local) : Port(Peer.Remote)) != EndPort) return;
        uint64_t Bytes = 0;
        if (!BytesReceived(Fd, Bytes)) return;
        m_Peers[Fd] = Peer;
        epoll_event Event{};
        // epoll asks the socket again before it reports an arrival, and
        // ZeroMQ has mostly read it by then: the writable state, which stays,
        // keeps the arrival's edge. Writing wakes nobody while the peer keeps up.
        Event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        Event.data.fd = Fd;
        if (epoll_ctl(m_pWatcher->EpollFd, EPOLL_CTL_ADD, Fd, &Event) != 0 &&
            (errno != EEXIST || epoll_ctl(m_pWatcher->EpollFd, EPOLL_CTL_MOD, Fd, &Event) != 0)) {
            m_Peers.erase(Fd);
            return;
        }
        // It may have sent everything before it was reported.
        Check(Fd);
    }

    void Check(int Fd) {
        auto It = m_Peers.find(Fd);
        if (It == m_Peers.end()) return;
        tsPeer Now;
        uint64_t Bytes = 0;
        if (!Names(Fd, Now) || !SamePeer(Now, It->second) || !BytesReceived(Fd, Bytes)) {
            Forget(Fd);
            return;
        }
        if (Bytes <= ZMQ_PUBLISHER_PEER_BYTES) return;
        NoteDrop(Text(Now.Remote));
        // Dissolves the connection under ZeroMQ, which then ends the peer
        // and frees what it kept for it; the descriptor stays ZeroMQ's.
        sockaddr Unspecified{};
        Unspecified.sa_family = AF_UNSPEC;
        connect(Fd, &Unspecified, sizeof Unspecified);
        Forget(Fd);
    }

    void TakeReady() {
        epoll_event Events[32];
        for (;;) {
            const int Count = epoll_wait(m_pWatcher->EpollFd, Events, 32, 0);
            for (int i = 0; i < Count; ++i) Check(Events[i].data.fd);
            if (Count < 32) return;
        }
    }

private:
    void Forget(int Fd) {
        epoll_ctl(m_pWatcher->EpollFd, EPOLL_CTL_DEL, Fd, nullptr);
        m_Peers.erase(Fd);
    }

    tsWatcher* m_pWatcher;
    std::map<int, tsPeer> m_Peers;
};

// Takes the monitor's reports; true when its publisher is gone.
bool TakeReports(void* pMonitor, cPeerWatch& Watch) {
    for (;;) {
        zmq_msg_t Msg;
        zmq_msg_init(&Msg);
        if (zmq_msg_recv(&Msg, pMonitor, ZMQ_DONTWAIT) < 0) {
            zmq_msg_close(&Msg);
            return false;
        }
        uint16_t Event = 0;
        uint32_t Value = 0;
        if (zmq_msg_size(&Msg) >= 6) {
            std::memcpy(&Event, zmq_msg_data(&Msg), sizeof Event);
            std::memcpy(&Value, static_cast<const char*>(zmq_msg_data(&Msg)) + 2, sizeof Value);
        }
        bool bMore = zmq_msg_more(&Msg) != 0;
        zmq_msg_close(&Msg);
        std::string Endpoint;
        while (bMore) {
            zmq_msg_init(&Msg);
            if (zmq_msg_recv(&Msg, pMonitor, ZMQ_DONTWAIT) < 0) {
                zmq_msg_close(&Msg);
                return false;
            }
            Endpoint.assign(static_cast<const char*>(zmq_msg_data(&Msg)), zmq_msg_size(&Msg));
            bMore = zmq_msg_more(&Msg) != 0;
            zmq_msg_close(&Msg);
        }
        if (Event == ZMQ_EVENT_MONITOR_STOPPED) return true;
        if (Event == ZMQ_EVENT_ACCEPTED || Event == ZMQ_EVENT_CONNECTED)
            Watch.Add(static_cast<int>(Value), Event == ZMQ_EVENT_ACCEPTED, Endpoint);
    }
}

void RunWatcher(void* pContext, tsWatcher* pWatcher) {
    cPeerWatch Watch(pWatcher);
    std::vector<void*> Monitors;
    std::vector<zmq_pollitem_t> Items;
    for (;;) {
        Items.clear();
        Items.push_back({nullptr, pWatcher->WakeFd, ZMQ_POLLIN, 0});
        Items.push_back({nullptr, pWatcher->EpollFd, ZMQ_POLLIN, 0});
        for (void* pMonitor : Monitors) Items.push_back({pMonitor, 0, ZMQ_POLLIN, 0});
        if (zmq_poll(Items.data(), static_cast<int>(Items.size()), -1) < 0) {
            if (zmq_errno() == EINTR) continue;
            break;  // the context ends
        }
        if (Items[0].revents != 0) {
            uint64_t Count = 0;
            if (read(pWatcher->WakeFd, &Count, sizeof Count) < 0) Count = 0;
            std::lock_guard<std::mutex> Guard(State().Lock);
            Monitors.insert(Monitors.end(), pWatcher->Incoming.begin(), pWatcher->Incoming.end());
            pWatcher->Incoming.clear();
        }
        if (Items[1].revents != 0) Watch.TakeReady();
        std::vector<void*> Kept;
        for (size_t i = 2; i < Items.size(); ++i) {
            if (Items[i].revents != 0 && TakeReports(Items[i].socket, Watch))
                zmq_close(Items[i].socket);
            else
                Kept.push_back(Items[i].socket);
        }
        // Readers taken in this pass were not polled yet.
        Kept.insert(Kept.end(), Monitors.begin() + static_cast<long>(Items.size() - 2), Monitors.end());
        Monitors.swap(Kept);
    }
    // Every socket of the context must close for it to end.
    std::lock_guard<std::mutex> Guard(State().Lock);
    for (void* pMonitor : Monitors) zmq_close(pMonitor);
    for (void* pMonitor : pWatcher->Incoming) zmq_close(pMonitor);
    State().Watchers.erase(pContext);
    close(pWatcher->WakeFd);
    close(pWatcher->EpollFd);
    delete pWatcher;
}

// The context's watcher, started on first use; call with the state locked.
tsWatcher* WatcherOf(void* pContext) {
    tsWatchState& S = State();
    auto It = S.Watchers.find(pContext);
    if (It != S.Watchers.end()) return It->second;
    tsWatcher* pWatcher = new tsWatcher;
    pWatcher->WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pWatcher->EpollFd = epoll_create1(EPOLL_CLOEXEC);
    if (pWatcher->WakeFd < 0 || pWatcher->EpollFd < 0) {
        if (pWatcher->WakeFd >= 0) close(pWatcher->WakeFd);
        if (pWatcher->EpollFd >= 0) close(pWatcher->EpollFd);
        delete pWatcher;
        return nullptr;
    }
    S.Watchers[pContext] = pWatcher;
    std::thread(RunWatcher, pContext, pWatcher).detach();
    return pWatcher;
}
}  // namespace

bool ZmqPublisherWatch(void* pContext, void* pSocket) {
    if (pContext == nullptr || pSocket == nullptr) return true;
    tsWatchState& S = State();
    std::lock_guard<std::mutex> Guard(S.Lock);
    tsWatcher* pWatcher = WatcherOf(pContext);
    if (pWatcher == nullptr) return true;
    const std::string Endpoint = "inproc://unit-publisher-watch-" + std::to_string(S.NextId++);
    if (zmq_socket_monitor(pSocket, Endpoint.c_str(), WATCHED_EVENTS) != 0) return true;
    // Connected here, before the publisher binds, so that no report of a
    // connection is sent while nobody reads them; the watcher takes it over.
    void* pMonitor = zmq_socket(pContext, ZMQ_PAIR);
    if (pMonitor == nullptr) {
        zmq_socket_monitor(pSocket, nullptr, 0);
        return true;
    }
    int Linger = 0;
    zmq_setsockopt(pMonitor, ZMQ_LINGER, &Linger, sizeof Linger);
    if (zmq_connect(pMonitor, Endpoint.c_str()) != 0) {
        zmq_close(pMonitor);
        zmq_socket_monitor(pSocket, nullptr, 0);
        return true;
    }
    pWatcher->Incoming.push_back(pMonitor);
    const uint64_t One = 1;
    if (write(pWatcher->WakeFd, &One, sizeof One) < 0) return true;
    return false;
}
