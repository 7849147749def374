#pragma once
// Message-monitor menu: start and stop the channels, send a stop message.

#include "Console.h"

enum Czms_e { CZMS_GET_INPUT = 0, CZMS_INVALID = 1, CZMS_NUM_STATES = 2 };

class cConsoleZmqMonitor : public cConsole {
public:
    explicit cConsoleZmqMonitor(const char* pEth0Address = "127.0.0.1");
    bool TakeAction(char Action) override;
    void PrintMenu() override;
    void Prompt() override;
    void PrintInstructions();
    // "T": binds the web/API server's port when nothing did yet.
    void SendTerminate();

    Czms_e ConsoleState = CZMS_GET_INPUT;

private:
    char Eth0Address[16];
};
