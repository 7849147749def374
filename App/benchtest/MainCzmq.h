#pragma once
// The program object: the consoles, every socket and the loop.

#include <czmq.h>

class cFtConsole;
class cLatestPub;
class cConsoleZmqMonitor;

class cMainCzmq {
public:
    cMainCzmq();
    ~cMainCzmq();
    void AssignEvents();
    void LoopUntilExit();

    cLatestPub* pHwmCmdPub = nullptr;
    zloop_t* pLoop = nullptr;
    cFtConsole* pMainConsole = nullptr;
    cConsoleZmqMonitor* pZmqConsole = nullptr;
    int ConsoleTimer = -1;
    char Eth0Address[16];

private:
    static int ConsoleTick(zloop_t* pLoop, int TimerId, void* pArg);
};
