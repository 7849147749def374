#pragma once
// Shared pieces of the console's tests: typed input through a pipe, captured
// output, and subscribers reading what the console sends.

#include <czmq.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Console.h"
#include "Frames.h"
#include "LineInput.h"

namespace benchtest {

inline std::string Captured(const std::function<void()>& Code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    Code();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The consoles read what the test types into a pipe.
class TypedInput {
public:
    TypedInput() {
        EXPECT_EQ(0, pipe(Fds));
        Input.SetFd(Fds[0]);
        cConsole::SetInput(&Input);
    }
    ~TypedInput() {
        cConsole::SetInput(nullptr);
        close(Fds[0]);
        if (Fds[1] >= 0) close(Fds[1]);
    }
    void Type(const std::string& Text) {
        ASSERT_EQ(static_cast<ssize_t>(Text.size()), write(Fds[1], Text.data(), Text.size()));
    }
    void End() {
        close(Fds[1]);
        Fds[1] = -1;
    }
    cLineInput Input;

private:
    int Fds[2] = {-1, -1};
};

// A subscriber bound where a publisher under test connects or binds.
class Listener {
public:
    Listener(const std::string& Endpoint, bool Bind) {
        pSock = zsock_new(ZMQ_SUB);
        zsock_set_subscribe(pSock, "");
        zsock_set_rcvtimeo(pSock, 2000);
        if (Bind)
            EXPECT_EQ(0 <= zsock_bind(pSock, "%s", Endpoint.c_str()), true);
        else
            EXPECT_EQ(0, zsock_connect(pSock, "%s", Endpoint.c_str()));
    }
    ~Listener() { zsock_destroy(&pSock); }
    // The next message, or no frames after the receive time-out.
    Frames_t Next() {
        Frames_t Frames;
        zmsg_t* pMsg = zmsg_recv(pSock);
        if (pMsg == nullptr) return Frames;
        for (zframe_t* pF = zmsg_first(pMsg); pF != nullptr; pF = zmsg_next(pMsg))
            Frames.emplace_back(reinterpret_cast<const char*>(zframe_data(pF)), zframe_size(pF));
        zmsg_destroy(&pMsg);
        return Frames;
    }
    // A bound subscriber hands its subscription to a publisher that
    // connects only while it is itself in use: poll it for a moment.
    void Settle() {
        zpoller_t* pPoller = zpoller_new(pSock, nullptr);
        zpoller_wait(pPoller, 100);
        zpoller_destroy(&pPoller);
    }
    // Nothing more waiting.
    bool Quiet() {
        zmsg_t* pMsg = zmsg_recv_nowait(pSock);
        const bool None = pMsg == nullptr;
        zmsg_destroy(&pMsg);
        return None;
    }
    zsock_t* pSock = nullptr;
};

inline std::string UniqueInproc(const char* pName) {
    static int Count = 0;
    return std::string("inproc://") + pName + "-" + std::to_string(++Count);
}

// Lets a subscription reach a publisher that just connected.
inline void LetSubscriptionsArrive() { zclock_sleep(100); }

}  // namespace benchtest
