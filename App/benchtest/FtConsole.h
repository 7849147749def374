#pragma once
// The main menu and the console's state machine, run once per loop tick.

#include <czmq.h>

#include "AmpConsole.h"
#include "Console.h"
#include "LiveMonitors.h"

class cConsoleZmqMonitor;
class cLatestPub;
class cFanConsole;

enum teConsoleState {
    CS_WAIT_FOR_COMMAND = 0,
    CS_XGPIO_TST = 1,
    CS_IN_METER_TST = 2,
    CS_IN_ZMQ_CONSOLE = 3,
    CS_IN_AMP_CONSOLE = 4,
    CS_IN_FAN_CONSOLE = 5,
    CS_IN_LOUDNESS_TST = 6,
    CS_IN_LUDSP_TST = 7,
    CS_UNKNOWN = 8,
    // Waiting for the answer to a monitor's "Continue ->", without holding
    // up the loop.
    CS_CONFIRM_MONITOR = 9,
};

class cFtConsole : public cConsole {
public:
    cFtConsole(cLatestPub* pHwmCmdPub, const char* pEth0Address);
    ~cFtConsole() override;
    bool TakeAction(char Action) override;
    void PrintMenu() override;
    void Prompt() override;
    bool Update() override;
    void PrintInstructions();
    void PrintMeterTestInfo(bool Loudness);
    void SetZmqConsole(cConsoleZmqMonitor* pConsole) { pZmqConsole = pConsole; }

    cLatestPub* pHwmCmdPub;
    cAmpConsole* pAmpConsole;
    cConsoleZmqMonitor* pZmqConsole = nullptr;
    cFanConsole* pFanConsole;
    bool AesRxTermOn[4] = {true, true, true, true};
    bool AsrcInBypass = false;
    teConsoleState ConsoleState = CS_WAIT_FOR_COMMAND;
    LiveMonitor_e PendingMonitor = LM_METER;

private:
    void ReturnToMenu();
    char Eth0Address[16];
};
