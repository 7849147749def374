/*
 * Runs the main menu as a state machine. In the waiting state Update hands each typed key to
 * TakeAction, which either finishes the command at once or switches ConsoleState to a question, a
 * test or a sub-console. Later Update calls serve that state until it ends, and the menu then
 * takes over again. The termination and bypass settings live here and go out through the command
 * publisher.
 */
#include "FtConsole.h"

#include <cctype>
#include <cstdio>

#include "FanConsole.h"
#include "Publishers.h"
#include "XgTest.h"
#include "ZmqMonitorConsole.h"

cFtConsole::cFtConsole(cLatestPub* pPub, const char* pEth0Address)
    : pHwmCmdPub(pPub), pAmpConsole(new cAmpConsole()), pFanConsole(cFanConsole::GetInstance()) {
    // Cuts the text to 15 characters plus the terminator, which just fits the longest dotted IPv4
    // address, 255.255.255.255.
    std::snprintf(Eth0Address, sizeof(Eth0Address), "%s", pEth0Address);
}

// Only the amp console was created by this object. The fan console is a singleton with its own
// DeleteInstance, and the publisher and the zmq console are handed in from outside.
cFtConsole::~cFtConsole() { delete pAmpConsole; }

void cFtConsole::PrintMenu() {
    std::printf("\n\n qOR Factory Test Module\n\n");
    std::printf(" A = Toggle ASRC bypass.\n");
    std::printf(" B = Enter amp (Class D) Test Menu\n");
    std::printf(" F = Enter Fan and Logging Console.\n");
    std::printf(" G = Test xgpio\n");
    std::printf(" I = Instructions\n");
    std::printf(" M = Monitor Meter Data\n");
    std::printf(" L = Monitor Loudness Data from Loud calc.\n");
    std::printf(" U = Monitor Loudness DSP Data from HWM\n");
    std::printf(" S = Show GPI Status.\n");
    std::printf(" Z = Zmq Monitor (includes version info message)\n\n");
    std::printf(" 1 = Toggle GPO 1 Closed/Open.\n");
    std::printf(" 2 = Toggle GPO 2 Closed/Open.\n");
    std::printf(" 5 = Toggle Aes 1 Term On/Off.\n");
    std::printf(" 6 = Toggle Aes 2 Term On/Off.\n");
    std::printf(" 7 = Toggle Aes 3 Term On/Off.\n");
    std::printf(" 8 = Toggle Aes 4 Term On/Off.\n");
    std::printf(" X = Exit\n");
    std::printf(" ? = This Menu.\n");
}

void cFtConsole::Prompt() {
    std::printf("\n Main-> ");
    Flush();
}

void cFtConsole::PrintInstructions() {
    static const char* const Lines[] = {
        "\n Main Instructions: ",
        " - To test the xGPIO module you need a D-sub 9-pin male ",
        " - connector with pin 2 shorted to pin 8 and pin 7 shorted to pin 4.",
        " - Place that connector on the GPIO port.  When the test is run, ",
        " - 100 opens and closes of each relay are performed.  The test passes ",
        " - if each open and close is read correctly on the GPI pins. ",
        " - The interrupt pin on the GPIO expander IS important. ",
        "",
        " - The main program must be up and running.  This program should be run in a ",
        " - separate ssh session.  If the main application is not running, the",
        " - 'Other Info' menu will print 'Not Received' in many cases.",
        "",
        " - The RTC interrupt is ignored in production code, and may not even be connected.",
        " - USB Overcurrent was never used or reported to the user.  Test was removed. ",
        "",
        " - To test AES terminations, compare the peak-to-peak signal voltage when the ",
        " - input is terminated vs. unterminated.  It should be half when terminated.",
        "",
        " - To test the ASRC bypass modification, use an AES input as the clock source.",
        " - Put a 48 kHz sample rate source on AES Input. Put a 44.1 kHz source on ",
        " - another AES input.  Low frequency tones work best.  When the ASRC is not in",
        " - bypass, both tones should play without clicks pops or distortion.",
        " - When it is in bypass, at least one of the AES pairs",
        " - should have audible clicks, extra noise or buzzing sounds.",
    };
    for (const char* pLine : Lines) std::printf("%s\n", pLine);
    // Ends without a prompt, because TakeAction prints one after its switch.
    PrintMenu();
}

// Only asks the question; the answer is read by a later Update in CS_CONFIRM_MONITOR. Loudness is
// true for both the L and the U monitor.
void cFtConsole::PrintMeterTestInfo(bool Loudness) {
    std::printf("\n");
    std::printf("%s\n", Loudness ? "Loudness Test" : "Meter Test");
    std::printf("\n");
    std::printf(
        "%s\n",
        Loudness
            ? "This will monitor the loudness publisher for data.  To exit, press X and enter at any time."
            : "This will monitor the meter publisher for data.  To exit, press X and enter at any time.");
    std::printf("Meter freezes and timestamps will be printed for each meter, as well as unfreezes.\n");
    std::printf("This will not work well with steady-state signals or signals that have no audio.\n");
    std::printf("Music or program audio works best.\n");
    std::printf("\n");
    std::printf(
        "Your terminal must emulate a VT100-style, and must be at least 130 chars wide x 36 lines high.\n");
    std::printf("Press Y and enter to continue, or just enter to cancel.\n");
    std::printf("\n");
    std::printf("Continue -> ");
    Flush();
}

// Returns true only for X. A case that breaks stays in the main menu and gets a fresh prompt
// below; a case that returns false has moved ConsoleState on, so the main prompt must not appear.
bool cFtConsole::TakeAction(char Action) {
    switch (Action) {
        case '1':
        case '2': {
            const int Gpo = Action - '0';
            const bool Closed = XgTestToggleGpo(Gpo);
            std::printf("\n Gpo %d is %s.\n", Gpo, Closed ? "closed" : "open");
            break;
        }
        case '5':
        case '6':
        case '7':
        case '8': {
            // The keys 5 to 8 map to the indexes 0 to 3: '7' flips AesRxTermOn[2] and is reported
            // as Rx3.
            const int Rx = Action - '5';
            AesRxTermOn[Rx] = !AesRxTermOn[Rx];
            // The whole array is passed, not just the flipped entry. It starts as all on and is
            // not read back from the hardware, so the first press of a key asks for off.
            SendAesTerm(pHwmCmdPub, AesRxTermOn);
            std::printf("\n Aes Rx%d Term is %s", Rx + 1, AesRxTermOn[Rx] ? "On" : "Off");
            break;
        }
        case 'A':
            // Flipped before sending, so that the command and the printed text both show the new
            // state.
            AsrcInBypass = !AsrcInBypass;
            SendAsrc(pHwmCmdPub, AsrcInBypass);
            std::printf("\n Asrc %s bypass.\n", AsrcInBypass ? "is in" : "is not in");
            break;
        case 'B':
            pAmpConsole->Init(Eth0Address);
            pAmpConsole->PrintMenu();
            pAmpConsole->Prompt();
            ConsoleState = CS_IN_AMP_CONSOLE;
            return false;
        case 'F':
            // Enter prints the instructions, so it comes before the menu.
            pFanConsole->Enter();
            pFanConsole->PrintMenu();
            pFanConsole->Prompt();
            ConsoleState = CS_IN_FAN_CONSOLE;
            return false;
        case 'G':
            XgTestStart();
            // From here on the test advances by one XgTestUpdate for each Update call, until it
            // reports its end or the user exits.
            ConsoleState = CS_XGPIO_TST;
            return false;
        case 'I':
            PrintInstructions();
            break;
        case 'M':
        case 'L':
        case 'U':
            PrintMeterTestInfo(Action != 'M');
            // The choice is parked here because the Y that starts the monitor arrives in a later
            // Update.
            PendingMonitor = Action == 'M' ? LM_METER : (Action == 'L' ? LM_LOUDNESS : LM_LUDSP);
            ConsoleState = CS_CONFIRM_MONITOR;
            return false;
        case 'S': {
            GpState_e Gpi1, Gpi2;
            XgTestGetGpiStates(&Gpi1, &Gpi2);
            std::printf("\n Gpi 1 is %s.\n", Gpi1 == GP_CLOSED ? "closed" : "open");
            std::printf(" Gpi 2 is %s.\n", Gpi2 == GP_CLOSED ? "closed" : "open");
            break;
        }
        case 'Z':
            // Until SetZmqConsole has supplied a console, Z does nothing but prompt again.
            if (pZmqConsole == nullptr) break;
            pZmqConsole->PrintMenu();
            pZmqConsole->Prompt();
            ConsoleState = CS_IN_ZMQ_CONSOLE;
            return false;
        case 'X':
            return true;
        default:
            // Keys without a case above, '?' among them, end up here.
            CommonAction(Action);
            break;
    }
    Prompt();
    return false;
}

// The common way back from a test or a sub-console. A declined monitor question does not use it
// and prints only the prompt.
void cFtConsole::ReturnToMenu() {
    ConsoleState = CS_WAIT_FOR_COMMAND;
    PrintMenu();
    Prompt();
}

static teConsoleState MonitorState(LiveMonitor_e Which) {
    return Which == LM_METER ? CS_IN_METER_TST
                             : (Which == LM_LOUDNESS ? CS_IN_LOUDNESS_TST : CS_IN_LUDSP_TST);
}

// The reverse of MonitorState. ConsoleState is the record of which monitor runs, so this finds the
// one to stop. Call it only in the three monitor states, as any other state would give LM_LUDSP.
static LiveMonitor_e MonitorOf(teConsoleState State) {
    return State == CS_IN_METER_TST ? LM_METER : (State == CS_IN_LOUDNESS_TST ? LM_LOUDNESS : LM_LUDSP);
}

// Returns true only when X is taken in the main menu; leaving a test or a sub-console returns
// false and the program goes on.
bool cFtConsole::Update() {
    char C = 0;
    switch (ConsoleState) {
        case CS_WAIT_FOR_COMMAND:
            // The short circuit keeps TakeAction from running on the initial 0 when no key has
            // come in.
            return NextAction(&C) && TakeAction(C);
        case CS_CONFIRM_MONITOR:
            if (!NextAction(&C)) return false;
            // Starts the monitor chosen earlier; any other answer cancels it.
            if (C == 'Y') {
                LiveMonitorStart(PendingMonitor);
                ConsoleState = MonitorState(PendingMonitor);
            } else {
                ConsoleState = CS_WAIT_FOR_COMMAND;
                Prompt();
            }
            return false;
        case CS_XGPIO_TST:
            // Exit is checked first, so a cancelled test does not take another step. XgTestStop
            // runs either way, also after a test that ended by itself.
            if (CheckForExit() || XgTestUpdate()) {
                XgTestStop();
                ReturnToMenu();
            }
            return false;
        case CS_IN_METER_TST:
        case CS_IN_LOUDNESS_TST:
        case CS_IN_LUDSP_TST:
            if (CheckForExit()) {
                // The monitor must be worked out before ReturnToMenu overwrites ConsoleState.
                LiveMonitorStop(MonitorOf(ConsoleState));
                ReturnToMenu();
            }
            return false;
        case CS_IN_ZMQ_CONSOLE:
        case CS_IN_AMP_CONSOLE:
        case CS_IN_FAN_CONSOLE: {
            cConsole* pSub = ConsoleState == CS_IN_ZMQ_CONSOLE
                                 ? static_cast<cConsole*>(pZmqConsole)
                                 : (ConsoleState == CS_IN_AMP_CONSOLE ? static_cast<cConsole*>(pAmpConsole)
                                                                      : static_cast<cConsole*>(pFanConsole));
            // True from a sub-console means the user has left it, which leads back to this menu. A
            // null console is treated the same way, so the state cannot get stuck.
            if (pSub == nullptr || pSub->Update()) ReturnToMenu();
            return false;
        }
        default:
            // Reached by CS_UNKNOWN, for instance; the next Update waits for a command again.
            ConsoleState = CS_WAIT_FOR_COMMAND;
            return false;
    }
}
