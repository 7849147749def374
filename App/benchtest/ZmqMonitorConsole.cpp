/*
 * Turns typed letters into actions on the monitored channels and on the web publisher. TakeAction
 * gets the letter, reads a channel index from the rest of the line where one is needed, and
 * prompts again unless the menu is being left. Which channels are listening is kept behind the
 * MonChannel functions, not here; the stored address serves the stop message.
 */
#include "ZmqMonitorConsole.h"

#include <Contracts/Wire.h>

#include <cstdio>

#include "MonitorChannels.h"
#include "Publishers.h"

cConsoleZmqMonitor::cConsoleZmqMonitor(const char* pEth0Address) {
    // Keeps at most 15 characters and the terminator, just enough for four three-digit groups and
    // their dots.
    std::snprintf(Eth0Address, sizeof(Eth0Address), "%s", pEth0Address);
}

void cConsoleZmqMonitor::PrintMenu() {
    MonChannelsPrintList();
    std::printf("\n\n ZMQ Monitor Menu:\n");
    std::printf(" I         = Print instructions.\n");
    std::printf(" M + Index = Monitor a channel. (Ex. M1)\n");
    std::printf(" N + Index = igNore a channel.  (Ex. N1)\n");
    std::printf(" S         = Stop all monitoring.\n");
    std::printf(" T         = Send a terminate message to other processes.\n");
    std::printf(" X         = Exit ZMQ Menu \n");
    std::printf(" ?         = This Menu.\n");
}

void cConsoleZmqMonitor::Prompt() {
    std::printf("\n ZMQ Mon-> ");
    Flush();
}

void cConsoleZmqMonitor::PrintInstructions() {
    std::printf("\n ZMQ Monitor Instructions: \n\n");
    std::printf("This is primarily a software debugging tool.  Select which streams to monitor, \n");
    std::printf("and messages will pop up when they are transmitted by their source endpoint.\n\n");
    std::printf("Keep in mind, some channels will generate a lot of information on the screen.\n");
    std::printf("Remember S to stop.  Terminate will not do anything if the web is running.\n");
    std::printf("\n");
}

void cConsoleZmqMonitor::SendTerminate() {
    std::printf("\n\n This will not terminate anything if the web server is running.\n");
    std::printf("\n Normally, this message is sent by the web server during an update.\n");
    // A socket that is already bound is used as it is, since the first test then ends the
    // condition. A failed bind is reported, yet the stop is still attempted.
    if (!JsonPublishWebIsBound() && !JsonPublishWebInit(Eth0Address))
        std::printf("FT_ERROR  : Stop Publish bound to tcp://%s:%s. (Topics: %s)\n", Eth0Address,
                    Wire::Ports::Web.pText, Wire::Messaging::ServiceStopTopic);
    JsonPublishStop();
}

bool cConsoleZmqMonitor::TakeAction(char Action) {
    int Index = 0;
    switch (Action) {
        case 'M':
            // The index starts right after the letter, so M21 gives 21. When GetInt refuses the
            // text, no channel is touched.
            if (GetInt(LineBuf + 1, 0, NUM_MON_CHANNELS - 1, 10, &Index)) MonChannelStart(Index);
            break;
        case 'N':
            if (GetInt(LineBuf + 1, 0, NUM_MON_CHANNELS - 1, 10, &Index)) MonChannelStop(Index);
            break;
        case 'S':
            MonChannelsStopAll();
            break;
        case 'T':
            SendTerminate();
            break;
        case 'I':
            PrintInstructions();
            break;
        case 'X':
            // Leaves before the prompt below, which belongs to this menu.
            return true;
        default:
            CommonAction(Action);
            break;
    }
    Prompt();
    return false;
}
