#pragma once
// Fan menu: automatic control or a fixed duty cycle, and the vitals the
// hardware manager reports, shown on request or logged on every message.

#include "Console.h"

struct Vitals_s;

class cFanConsole : public cConsole {
public:
    static cFanConsole* GetInstance();
    static void DeleteInstance();
    static bool Exists();

    bool TakeAction(char Action) override;
    void PrintMenu() override;
    void Prompt() override;
    // Prints the instructions on entry.
    void Enter();
    // The record filled by the vitals listener (null until the first message);
    // logs a line when logging.
    void SetVitals(const Vitals_s* pNewVitals);
    void PrintLogHeader();
    void PrintMinMax();

    bool LoggingOn = false;
    int8_t DcyPercent = 50;
    const Vitals_s* pVitals = nullptr;

private:
    cFanConsole() = default;
    static cFanConsole* pInstance;
};
