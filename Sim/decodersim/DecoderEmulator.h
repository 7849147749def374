#pragma once
// Holds the serial line's pseudo-terminal for the decoder module: the
// programs open /dev/ttyS1, which the simulated board finds at
// <root>/dev/ttyS1, a link to this terminal. It follows the module's enable
// line and drives its two no-error lines through the sysfs GPIO files, and
// reads the stream and faults from the "decoder" object of board.json.

#include <atomic>
#include <cstdint>
#include <string>

#include "DecoderModule.h"

namespace Sim {

class DecoderEmulator {
public:
    // GPIO numbers of the module's lines (bank * 32 + pin).
    static constexpr unsigned kEnableGpio = 32;
    static constexpr unsigned kNoErr0Gpio = 35;
    static constexpr unsigned kNoErr1Gpio = 36;

    explicit DecoderEmulator(const std::string& InitRoot);
    ~DecoderEmulator();

    // Runs until Stop; false when the terminal could not be made.
    bool Run();
    void Stop() { Stopping = true; }
    const std::string& GetTerminalName() const { return TerminalName; }

private:
    void LoadDescription();
    bool ReadEnable();
    void WriteInput(unsigned Gpio, bool High);
    void Plug(bool Plugged);
    void WriteState();

    std::string Root;
    std::string LinkPath;
    std::string TerminalName;
    int Master;
    int Slave;
    bool Linked;
    DecoderModule Module;
    std::atomic<bool> Stopping;
    long long BoardMtimeNs;
    std::string LastState;
};

}  // namespace Sim
