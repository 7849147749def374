#pragma once
// Standard output of a piece of code, for checking diagnostics.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

inline std::string Captured(const std::function<void()>& Code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    Code();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
