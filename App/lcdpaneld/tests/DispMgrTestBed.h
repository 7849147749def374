#pragma once
// The display manager's sockets replaced by in-process pairs: a test sends
// on the far end of an input and reads what the manager sent on the far end
// of an output.
#include <Sim/SimBoard.h>
#include <gtest/gtest.h>
#include <jansson.h>
#include <zmq.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DispMgr.h"

namespace dmtest {

struct Message {
    std::vector<std::string> Frames;
    const std::string& Topic() const { return Frames.at(0); }
    // The second frame as JSON (owned by the caller's json_decref).
    json_t* Json() const { return json_loadb(Frames.at(1).data(), Frames.at(1).size(), 0, nullptr); }
    long long Int(const char* pKey) const;
    std::string Text(const char* pKey) const;
};

class Bed : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends a message to one of the manager's inputs (SRC_...).
    void Send(int Source, const std::vector<std::string>& Frames);
    // Everything waiting on an output: the display commands, the events
    // ("MuteStatus", "FpMenuItem", "HalvikItem") and the beats.
    std::vector<Message> Display() { return Drain(DisplayEnd); }
    std::vector<Message> Events() { return Drain(EventEnd); }
    std::vector<Message> Beats() { return Drain(BeatEnd); }
    // One dispatcher cycle over what is waiting; -1, or the failed source.
    int Dispatch();
    // A unit of N screens, master on or off, with its web configuration done.
    void Configure(int Screens, bool Master);
    void Control(const char* pTopic, const std::string& Json);
    void Button(int PbId);
    void PageKey();
    void Knobs(const std::vector<int>& Volume, const std::vector<int>& Linear);

    std::string Scratch(const std::string& Rel) const { return Root + Rel; }
    void WriteFile(const std::string& Rel, const std::string& Text);
    std::string ReadFile(const std::string& Rel) const;
    bool Exists(const std::string& Rel) const;

    static std::vector<Message> Only(const std::vector<Message>& All, const std::string& Topic);

    void* Context = nullptr;
    void* InEnd[SRC_COUNT] = {};
    void* DisplayEnd = nullptr;
    void* EventEnd = nullptr;
    void* BeatEnd = nullptr;
    void* GatewayEnd = nullptr;
    std::string Root;

private:
    std::vector<Message> Drain(void* pSocket);
    void* Pair(void** ppManagerEnd, bool GatewayReq = false);
};

}  // namespace dmtest
