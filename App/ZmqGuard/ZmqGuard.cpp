/*
 * Decides by peer address who may connect to a guarded ZeroMQ socket. Installing the guard starts
 * a handler thread for the context if it has none, then sets the domain on the socket; from then
 * on libzmq asks that handler about new connections, and the answer follows ZmqGuardPeerAllowed.
 * Installers and handler threads share one locked state, which holds the contexts already served
 * and the addresses already reported.
 */
#include "ZmqGuard.h"

#include <arpa/inet.h>
#include <zmq.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {
// The fixed name under which libzmq looks for a handler. An inproc name is visible within one
// context, so each context needs its own.
const char ZAP_ENDPOINT[] = "inproc://zeromq.zap.01";
const char ZAP_VERSION[] = "1.0";
const char GUARD_DOMAIN[] = "unit";
const char REFUSAL_FORMAT[] =
    "ZMQ_ERROR : refused a connection from %s: only the internal network 169.254.0.0/16 and loopback may "
    "connect.";

// Heap-held and never freed: a handler thread may still answer while the
// process runs its exit handlers.
struct tsGuardState {
    std::mutex Lock;
    std::set<void*> Contexts;
    std::set<std::string> Refused;
};

tsGuardState& State() {
    static tsGuardState* pState = new tsGuardState;
    return *pState;
}

bool Ipv4Allowed(const unsigned char* pOctets) {
    if (pOctets[0] == 127) return true;
    return pOctets[0] == 169 && pOctets[1] == 254;
}

// "localhost:uid:gid:pid" (or without the host), exactly three numbers.
bool IpcCredentials(const char* pAddress) {
    int Fields = 0;
    const char* p = pAddress;
    // Ten characters are compared but 9 skipped, because the loop must start on a colon.
    // "localhost:0:0:42" gives three fields; "::1" fails at its first colon, which has no digit
    // after it, and is left to the IPv6 test.
    if (std::strncmp(p, "localhost:", 10) == 0) p += 9;
    while (*p == ':') {
        ++p;
        const char* pDigits = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p == pDigits) return false;
        ++Fields;
    }
    return *p == '\0' && Fields == 3;
}

void NoteRefusal(const std::string& Address) {
    tsGuardState& S = State();
    {
        std::lock_guard<std::mutex> Guard(S.Lock);
        // The insert tells in one step whether the address is new. Printing happens after the lock
        // is released, so slow output does not hold up StartHandler.
        if (!S.Refused.insert(Address).second) return;
    }
    std::printf(REFUSAL_FORMAT, Address.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

bool SendFrame(void* pSock, const std::string& Frame, bool bMore) {
    return zmq_send(pSock, Frame.data(), Frame.size(), bMore ? ZMQ_SNDMORE : 0) < 0;
}

// Answers requests until the context ends.
void RunHandler(void* pHandler) {
    for (;;) {
        std::vector<std::string> Frames;
        bool bMore = true;
        while (bMore) {
            zmq_msg_t Msg;
            zmq_msg_init(&Msg);
            if (zmq_msg_recv(&Msg, pHandler, 0) < 0) {
                zmq_msg_close(&Msg);
                if (zmq_errno() == EINTR) continue;
                // Other errors, such as the end of the context, finish the thread. The socket must
                // be closed here, because terminating a context waits for its sockets to close.
                zmq_close(pHandler);
                return;
            }
            Frames.emplace_back(static_cast<const char*>(zmq_msg_data(&Msg)), zmq_msg_size(&Msg));
            bMore = zmq_msg_more(&Msg) != 0;
            zmq_msg_close(&Msg);
        }
        // version, request id, domain, address, identity, mechanism, credentials...
        if (Frames.size() < 6) continue;  // not a request: a REP socket must still answer
        const std::string& RequestId = Frames[1];
        const std::string& Address = Frames[3];
        bool bAllowed = Frames[0] == ZAP_VERSION && ZmqGuardPeerAllowed(Address.c_str());
        if (!bAllowed) NoteRefusal(Address);
        // The reply has a fixed order of six frames. The request id is returned unchanged, and the
        // last two frames, user id and metadata, stay empty.
        SendFrame(pHandler, ZAP_VERSION, true);
        SendFrame(pHandler, RequestId, true);
        SendFrame(pHandler, bAllowed ? "200" : "400", true);
        SendFrame(pHandler, bAllowed ? "OK" : "Address not allowed", true);
        SendFrame(pHandler, "", true);
        SendFrame(pHandler, "", false);
    }
}

bool StartHandler(void* pContext) {
    tsGuardState& S = State();
    // Held for the whole start, so two installers cannot both find the context missing and bind
    // twice.
    std::lock_guard<std::mutex> Guard(S.Lock);
    if (S.Contexts.count(pContext) != 0) return false;
    void* pHandler = zmq_socket(pContext, ZMQ_REP);
    if (pHandler == nullptr) return true;
    int Linger = 0;
    zmq_setsockopt(pHandler, ZMQ_LINGER, &Linger, sizeof(Linger));
    if (zmq_bind(pHandler, ZAP_ENDPOINT) != 0) {
        std::printf("ZMQ_ERROR : cannot start the peer check: %s\n", zmq_strerror(zmq_errno()));
        std::fflush(stdout);
        zmq_close(pHandler);
        return true;
    }
    // From here the thread alone uses and closes the socket. It was bound beforehand, so the
    // handler can be reached before any domain is set.
    std::thread(RunHandler, pHandler).detach();
    // Recorded after the start has succeeded, so a failed one is tried again at the next install.
    S.Contexts.insert(pContext);
    return false;
}
}  // namespace

bool ZmqGuardPeerAllowed(const char* pAddress) {
    if (pAddress == nullptr) return false;
    // ipc peers: no address, or the credentials ZeroMQ gives instead.
    if (pAddress[0] == '\0' || IpcCredentials(pAddress)) return true;
    // Sixteen bytes hold either kind of address; IPv4 fills the first four.
    unsigned char Bytes[16];
    if (inet_pton(AF_INET, pAddress, Bytes) == 1) return Ipv4Allowed(Bytes);
    if (inet_pton(AF_INET6, pAddress, Bytes) != 1) return false;
    static const unsigned char LOOPBACK6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(Bytes, LOOPBACK6, sizeof(LOOPBACK6)) == 0) return true;
    // An IPv4 peer on an IPv6 socket shows up as ::ffff:169.254.1.2. Its last four bytes are the
    // IPv4 address and follow the same rule.
    static const unsigned char MAPPED4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(Bytes, MAPPED4, sizeof(MAPPED4)) == 0) return Ipv4Allowed(Bytes + 12);
    return false;
}

bool ZmqGuardInstall(void* pContext, void* pSocket) {
    if (pContext == nullptr || pSocket == nullptr) return true;
    // The handler first: a domain without one would let every peer in.
    if (StartHandler(pContext)) return true;
    return zmq_setsockopt(pSocket, ZMQ_ZAP_DOMAIN, GUARD_DOMAIN, std::strlen(GUARD_DOMAIN)) != 0;
}

bool ZmqGuardInstall(zsock_t* pSocket) {
    if (pSocket == nullptr) return true;
    // zsys_init returns CZMQ's own context, and zsock_resolve the libzmq socket inside the
    // zsock_t.
    return ZmqGuardInstall(zsys_init(), zsock_resolve(pSocket));
}
