/*
 * Captures what code prints, counts phrases in it, parses JSON into an owning pointer and empties
 * a subscriber socket. The functions are independent and keep no state between calls.
 * RackdTestSupport.h defines the same names, so one source file can include either header but not
 * both.
 */
#pragma once
// Helpers of the settings, metering and loudness tests.

#include <gtest/gtest.h>
#include <jansson.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <czmq.h>

inline std::string Captured(const std::function<void()>& Code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    Code();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The search moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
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
    // Ends once nothing has arrived for 20 ms, so a message sent later than that stays for the
    // next call.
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
