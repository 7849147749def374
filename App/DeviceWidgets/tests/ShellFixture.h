#pragma once
// Commands are recorded, not run; a test's responder decides their results.

#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

class cRecordedShell : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Sim::Shell::SetResponder(nullptr);
        Sim::Shell::AllowRealCommands(false);
        Sim::Shell::ClearRecorded();
    }
};
