#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sim/SimBoard.h"

// Polls the condition until it holds; false when it still fails after
// TimeoutMs of real time.
inline bool WaitFor(const std::function<bool()>& Condition, int TimeoutMs = 5000) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (Condition()) return true;
        if (std::chrono::steady_clock::now() > Deadline) return false;
        ::usleep(2000);
    }
}

// Every test starts from an empty board.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override { Sim::Board::Instance().Reset(); }
    void TearDown() override { Sim::Board::Instance().Reset(); }

    Sim::Board& Board() { return Sim::Board::Instance(); }
    Sim::Journal& Log() { return Sim::Board::Instance().GetJournal(); }

    int OpenBus(unsigned Bus) {
        std::string Path = "/dev/i2c-" + std::to_string(Bus);
        return Platform::Open(Path.c_str(), O_RDWR);
    }

    // One I2C_RDWR of a write of Tx and, when RxBytes > 0, a read, as the
    // device library sends them. Returns the ioctl result; errno on failure.
    int WriteRead(int Fd, uint16_t Address, std::vector<uint8_t> Tx, size_t RxBytes,
                  std::vector<uint8_t>* pRx) {
        std::vector<struct i2c_msg> Msgs;
        std::vector<uint8_t> Rx(RxBytes);
        if (!Tx.empty()) Msgs.push_back({Address, 0, static_cast<uint16_t>(Tx.size()), Tx.data()});
        if (RxBytes > 0) Msgs.push_back({Address, I2C_M_RD, static_cast<uint16_t>(RxBytes), Rx.data()});
        struct i2c_rdwr_ioctl_data Data = {Msgs.data(), static_cast<uint32_t>(Msgs.size())};
        int Rc = Platform::Ioctl(Fd, I2C_RDWR, &Data);
        if (pRx != nullptr) *pRx = Rx;
        return Rc;
    }
};
