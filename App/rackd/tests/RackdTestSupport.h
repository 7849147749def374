#pragma once
// What rackd's tests share: a fully fitted simulated board on the virtual
// clock, with the hardware manager's start-up objects, torn down after each
// test; and helpers for captured output, JSON and subscribers.

#include <czmq.h>
#include <gtest/gtest.h>
#include <jansson.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Sim/AudioChips.h"
#include "Sim/SimBoard.h"
#include "Timer.h"
#include "ZmqUtils.h"

namespace rackdtest {

// A PUB socket of the test's own on an inproc endpoint of its own, with a SUB
// reading it: handed to one of the daemon's publishers, it shows what that
// publisher sends as its peer would receive it.
class PeerReader {
public:
    PeerReader();
    ~PeerReader();
    PeerReader(const PeerReader&) = delete;
    PeerReader& operator=(const PeerReader&) = delete;
    zsock_t* Pub() const { return pPub; }
    // The messages sent since the last call, in order, each its frames
    // joined by a space.
    std::vector<std::string> Take();

private:
    zsock_t* pPub = nullptr;
    zsock_t* pSub = nullptr;
};

class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // main's steps before the device set: buses, expander B, front panel.
    void BringUpBuses();
    // Device set created and initialised; true when Init reported failure.
    bool InitDevices();
    // One 10 ms tick of the device update.
    void Tick(int Count = 1);

    std::shared_ptr<Sim::FpgaChip> Fpga();
    template <class T>
    std::shared_ptr<T> Chip(unsigned Bus, uint8_t Address) {
        return Sim::Board::Instance().I2c<T>(Bus, Address);
    }
    // SPI writes of the FPGA that target one register (first byte of a cycle).
    size_t FpgaWrites(uint8_t Register);
    size_t I2cWritesStartingWith(unsigned Bus, uint8_t Address, uint8_t FirstByte);
    // Register reads of one chip: the one-byte address writes that start them.
    size_t I2cRegisterReads(unsigned Bus, uint8_t Address, uint8_t Register);
    void SetUnitStatus(int Status);
    void SetAesPairPresent(int Pair, bool Present);

    // What the decoder manager receives on its command endpoint.
    std::unique_ptr<PeerReader> DecoderCommands;
};

// Deletes every singleton of the hardware manager, last created first.
void DeleteRackdObjects();

}  // namespace rackdtest

inline std::string Captured(const std::function<void()>& Code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    Code();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

inline size_t CountOf(const std::string& Text, const std::string& Part) {
    size_t Count = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) Count++;
    return Count;
}

struct JsonDeleter {
    void operator()(json_t* p) const { json_decref(p); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

inline JsonPtr ParseJson(const std::string& Text) {
    json_error_t Error;
    JsonPtr Root(json_loads(Text.c_str(), 0, &Error));
    EXPECT_NE(nullptr, Root.get()) << Error.text << " in " << Text;
    return Root;
}

// Topic and text of every message waiting on a subscriber.
inline std::vector<std::pair<std::string, std::string>> DrainTopicText(zsock_t* pSub) {
    std::vector<std::pair<std::string, std::string>> Out;
    zpoller_t* Poller = zpoller_new(pSub, nullptr);
    while (zpoller_wait(Poller, 20) == pSub) {
        char* pTopic = nullptr;
        char* pText = nullptr;
        zstr_recvx(pSub, &pTopic, &pText, nullptr);
        Out.emplace_back(pTopic ? pTopic : "", pText ? pText : "");
        zstr_free(&pTopic);
        zstr_free(&pText);
    }
    zpoller_destroy(&Poller);
    return Out;
}
