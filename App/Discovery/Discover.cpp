/*
 * Broadcasts one beacon and gathers the answers that arrive on the same socket. The caller fills
 * pOwn first: its dhcp flag picks the device and its address filters out this unit's own answers.
 * A failed socket step is printed and the exchange goes on; without a socket there is no wait, and
 * the result holds at most the own record.
 */
#include "Discover.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "UnitInfo.h"

std::vector<netinfo_t> DiscoverExchange(const beacon_t& Beacon, unsigned TimeoutMs, bool IncludeSelf,
                                        netinfo_t* pOwn) {
    std::vector<netinfo_t> Found;
    // Done before the copy below, so the own entry carries the version too. It also changes the
    // caller's record.
    SetField(pOwn->version, sizeof(pOwn->version), RECORD_VERSION);
    const bool Discovery = Beacon.discovery == 1;
    if (IncludeSelf && Discovery && pOwn->id == 0) {
        Found.push_back(*pOwn);
        // Marks the copy in the list; *pOwn keeps its own self value.
        Found.back().self = 1;
    }
    // Kept as text to compare with what inet_ntop writes for a sender.
    const std::string OwnAddress = FIELD_TEXT(*pOwn, ifaaddr);

    int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (Fd < 0) std::printf("Cannot open Socket\n");
    int On = 1;
    // Without this option the kernel refuses a send to the broadcast address.
    if (Fd >= 0 && setsockopt(Fd, SOL_SOCKET, SO_BROADCAST, &On, sizeof(On)) < 0)
        std::printf("Cannot configure socket:setsockopt (SO_BROADCAST)\n");
    if (Fd >= 0 && setsockopt(Fd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On)) < 0)
        std::printf("Cannot configure socket:setsockopt (SO_REUSEADDR)\n");
    const char* pDevice = pOwn->dhcp ? "mac0" : "eth0";
    // Without the device the beacon leaves by the routing table's choice.
    if (Fd >= 0)
        setsockopt(Fd, SOL_SOCKET, SO_BINDTODEVICE, pDevice, static_cast<socklen_t>(std::strlen(pDevice)));
    struct sockaddr_in Local;
    std::memset(&Local, 0, sizeof(Local));
    Local.sin_family = AF_INET;
    Local.sin_port = htons(DISCOVERY_PORT);
    Local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (Fd >= 0 && bind(Fd, reinterpret_cast<struct sockaddr*>(&Local), sizeof(Local)) < 0)
        std::printf("Cannot bind to socket\n");

    // The copy keeps family and port, so the beacon goes to the same port this socket listens on.
    struct sockaddr_in All = Local;
    All.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    uint8_t Wire[sizeof(beacon_t)];
    EncodeBeacon(Beacon, Wire);
    std::printf("Discovery: Send Bcast\n");
    if (Fd < 0 ||
        sendto(Fd, Wire, sizeof(Wire), 0, reinterpret_cast<struct sockaddr*>(&All), sizeof(All)) < 0)
        std::printf("Cannot send Bcast\n");

    // Counts quiet waits in a row. With TimeoutMs 1000 the exchange ends after 5 quiet seconds,
    // and any datagram, even a refused one, starts the count again.
    int EmptyWaits = 0;
    while (Fd >= 0 && EmptyWaits < EMPTY_WAITS_TO_END) {
        zmq_pollitem_t Item = {nullptr, Fd, ZMQ_POLLIN, 0};
        std::printf("Discovery: wait for reply after %d msec\n", static_cast<int>(TimeoutMs));
        std::fflush(stdout);
        int Rc = zmq_poll(&Item, 1, static_cast<long>(TimeoutMs));
        if (Rc < 0) break;  // interrupted
        if (Rc == 0 || (Item.revents & ZMQ_POLLIN) == 0) {
            ++EmptyWaits;
            continue;
        }
        EmptyWaits = 0;
        // One byte more than an answer, so a longer datagram shows its size.
        uint8_t Buf[sizeof(netinfo_t) + 1];
        struct sockaddr_in From;
        socklen_t FromLen = sizeof(From);
        // MSG_TRUNC returns the datagram's real length: a 552-byte beacon gives N = 552 though 321
        // bytes are stored. ParseNetinfo refuses it by size before reading it.
        ssize_t N =
            recvfrom(Fd, Buf, sizeof(Buf), MSG_TRUNC, reinterpret_cast<struct sockaddr*>(&From), &FromLen);
        if (N < 0) continue;
        netinfo_t Answer;
        if (ParseNetinfo(Buf, static_cast<size_t>(N), &Answer)) {
            if (N != static_cast<ssize_t>(sizeof(beacon_t)))  // beacons, our own included, are not answers
                std::printf("DISCOVER ERROR: dropped a datagram of %zd bytes\n", N);
            continue;
        }
        PrintRecord(Answer);
        char Sender[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &From.sin_addr, Sender, sizeof(Sender));
        // For a settings beacon, where discovery is 0, answers are printed but not listed.
        if (OwnAddress != Sender && Discovery && Answer.id == 0) Found.push_back(Answer);
    }
    if (Fd >= 0) ::close(Fd);
    std::printf("Discovery: Exit\n");
    return Found;
}
