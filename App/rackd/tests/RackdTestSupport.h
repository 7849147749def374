#pragma once
// A fully fitted simulated board on the virtual clock, with the hardware
// manager's start-up objects, torn down after each test.

#include <gtest/gtest.h>

#include <string>

#include "Sim/AudioChips.h"
#include "Sim/SimBoard.h"
#include "Timer.h"
#include "ZmqUtils.h"

namespace rackdtest {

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
};

// Deletes every singleton of the hardware manager, last created first.
void DeleteRackdObjects();

}  // namespace rackdtest
