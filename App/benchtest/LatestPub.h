#pragma once
// A publisher that keeps the latest message of each setting and sends them
// all again whenever a subscriber joins their topic. A reader that connects
// after a setting went out (a daemon started late or reconnecting, or a
// connection still being made when the first command is typed) gets it all
// the same; the messages are settings, so a repeat changes nothing.

#include <czmq.h>

#include <string>
#include <vector>

// Topic and payload as two frames; 0 when sent.
int SendTopicAndText(zsock_t* pSocket, const char* pTopic, const std::string& Text);

class cLatestPub {
public:
    cLatestPub() = default;
    ~cLatestPub();
    cLatestPub(const cLatestPub&) = delete;
    cLatestPub& operator=(const cLatestPub&) = delete;

    // An XPUB connected to the endpoint; true on failure.
    bool Connect(const char* pEndpoint);
    // An XPUB bound on the endpoint, under the network guard; Tries binds
    // 100 ms apart. True on failure (nothing is kept open then).
    bool Bind(const char* pEndpoint, int Tries = 1);
    // Subscriptions are read from the loop from now on (also after a later Bind).
    void Attach(zloop_t* pLoop);
    bool IsOpen() const { return pSock != nullptr; }
    zsock_t* Socket() { return pSock; }

    // Keeps the message as the latest of its key and sends it; 0 when sent,
    // -1 without a socket (it still goes out to the next subscriber).
    int Send(const std::string& Key, const char* pTopic, const std::string& Text);
    // Closes the socket and forgets the settings.
    void Close();

private:
    struct Latest_s {
        std::string Key;
        std::string Topic;
        std::string Text;
    };
    static int OnSubscription(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
    void ReadSubscription();
    void StartReading();
    // Keeps the new socket unless setting it up failed (true then).
    bool Keep(zsock_t* pSocket, bool Failed);

    zsock_t* pSock = nullptr;
    zloop_t* pLoop = nullptr;
    bool Reading = false;
    std::vector<Latest_s> Latest;  // in the order first sent
};
