#pragma once
// Helpers of the decoder manager's tests: standard output of a piece of code,
// the common token list, and the manager in-process against the module
// emulator on a real pseudo-terminal, both on one simulated board.

#include <gtest/gtest.h>
#include <jansson.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DecoderEmulator.h"
#include "Meta.h"
#include "ParseInput.h"
#include "Prot.h"
#include "Protocol.h"
#include "PublishDecodingStatus.h"
#include "Sim/SimBoard.h"
#include "State.h"
#include "Tokens/TokenLists.h"

// Standard output of a piece of code, for checking diagnostics.
inline std::string Captured(const std::function<void()>& Code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    Code();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// A fresh copy of the common list; the list itself is built once per process.
inline std::unique_ptr<cTokenList> NewCommonList() {
    static bool Built = false;
    if (!Built) {
        SetupCommonTokenList();
        Built = true;
    }
    return std::unique_ptr<cTokenList>(GetCommonListCopy());
}

// The manager in-process against the module emulator.
inline bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (Condition()) return true;
        if (std::chrono::steady_clock::now() > Deadline) return false;
        ::usleep(2000);
    }
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Sim::Board::Instance().SimRoot();
        SetDecoder("{\"boot_ms\": 50}");
        pEmulator.reset(new Sim::DecoderEmulator(Root));
        Runner = std::thread([this] { pEmulator->Run(); });
        ASSERT_TRUE(WaitFor([this] { return ::access((Root + "/dev/ttyS1").c_str(), F_OK) == 0; }, 5000));
        CreateC1100TokenLists();
        NewCommonList();
        ProtocolSetup();
        PublishStatusCreateAt("inproc://decoder-status");
        pSub = zsock_new_sub("inproc://decoder-status", "");
        ASSERT_NE(nullptr, pSub);
    }
    void TearDown() override {
        zsock_destroy(&pSub);
        PublishStatusDestroy();
        pEmulator->Stop();
        Runner.join();
    }

    // Replaces the "decoder" object of board.json.
    void SetDecoder(const std::string& Json) {
        std::string Path = Root + "/board.json";
        FILE* pFile = std::fopen((Path + ".tmp").c_str(), "w");
        ASSERT_NE(nullptr, pFile);
        std::fprintf(pFile, "{\"decoder\": %s}\n", Json.c_str());
        std::fclose(pFile);
        ASSERT_EQ(0, std::rename((Path + ".tmp").c_str(), Path.c_str()));
        // The emulator looks at the file every 50 ms.
        ::usleep(150 * 1000);
    }

    // Steps the state machine every 10 ms until the condition holds.
    bool StepUntil(const std::function<bool()>& Condition, int TimeoutMs) {
        return WaitFor(
            [&] {
                Drain();
                if (Condition()) return true;
                cState::GetInstance()->Update();
                ::usleep(10 * 1000);
                return false;
            },
            TimeoutMs);
    }

    void Drain() {
        while (zsock_events(pSub) & ZMQ_POLLIN) {
            char* pTopic = nullptr;
            char* pText = nullptr;
            if (zsock_recv(pSub, "ss", &pTopic, &pText) != 0) break;
            Messages.push_back({pTopic ? pTopic : "", pText ? pText : ""});
            free(pTopic);
            free(pText);
        }
    }

    std::vector<std::string> Texts(const std::string& Topic) {
        Drain();
        std::vector<std::string> Out;
        for (const auto& M : Messages)
            if (M.first == Topic) Out.push_back(M.second);
        return Out;
    }

    // A writeable parameter as the module holds it (-1 while unknown).
    long ModuleParameter(const std::string& Key) {
        json_t* pRoot = json_load_file((Root + "/state/decodersim.json").c_str(), 0, nullptr);
        json_t* pValue = json_object_get(json_object_get(pRoot, "parameters"), Key.c_str());
        long Value = json_is_integer(pValue) ? static_cast<long>(json_integer_value(pValue)) : -1;
        json_decref(pRoot);
        return Value;
    }

    // Waits until the module holds all these values (its state file is rewritten every 50 ms).
    bool ParametersBecome(const std::vector<std::pair<std::string, long>>& Wanted, int TimeoutMs = 3000) {
        return WaitFor(
            [&] {
                for (const auto& W : Wanted)
                    if (ModuleParameter(W.first) != W.second) return false;
                return true;
            },
            TimeoutMs);
    }

    void BootToDecoding() {
        ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_WAIT_FOR_CLOCKS; }, 10000));
        HandleDolbyCommand("DolbyClocksValid", "True");
        ASSERT_TRUE(StepUntil([] { return cState::GetInstance()->GetState() == DS_DECODING; }, 5000));
        // A full metadata round.
        ASSERT_TRUE(StepUntil([this] { return !Texts("DolbyMeta").empty(); }, 3000));
    }

    std::string Root;
    std::unique_ptr<Sim::DecoderEmulator> pEmulator;
    std::thread Runner;
    zsock_t* pSub = nullptr;
    std::vector<std::pair<std::string, std::string>> Messages;
};
