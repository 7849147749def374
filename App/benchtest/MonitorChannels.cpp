/*
 * Lets a user listen in on the unit's message streams, one subscriber socket to a table row.
 * MonChannelsInit turns the rows into endpoints and opens the sockets on the loop; starting and
 * stopping a channel then changes its subscriptions while the connection stays. Arriving messages
 * pass through OnChannelFrames, which checks the channel's Listening flag, to
 * MonChannelPrintMessage. The row number in Table is the channel's index throughout, including in
 * the socket callbacks, so init has to precede start and stop.
 */
#include "MonitorChannels.h"

#include <Contracts/Wire.h>
#include <Platform/UnitAssert.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FrameReader.h"
#include "NetworkUtils.h"

namespace {

struct MonChannel_s {
    // Must agree with the socket's subscriptions, since MonChannelStart and MonChannelStop use it
    // to decide whether to change them.
    bool Listening = true;
    zloop_t* pLoop = nullptr;
    zsock_t* pZmqSock = nullptr;
    std::string SocketAddress;
    const char* pName = nullptr;
};

// Tells MonChannelsInit how to read pPathOrPort: a file name in the IPC folder for W_IPC, a port
// text for the rest.
enum Where_e { W_IPC, W_ETH0, W_LOCAL, W_METER_BOARDS };

struct ChannelDef_s {
    const char* pName;
    Where_e Where;
    const char* pPathOrPort;
};

// Row order matters: callers select channels by row number and IsLoudness names rows 20 and 21, so
// a row inserted above those means changing it too.
const ChannelDef_s Table[NUM_MON_CHANNELS] = {
    {"Process Monitor", W_IPC, Wire::DisplayManager::MonitorStatusName},
    {"XGPIO Status", W_IPC, Wire::Bench::GpiStatusName},
    {"XGPIO Command", W_IPC, Wire::Bench::GpoCommandName},
    {"rackd Status/Version ICP", W_IPC, Wire::Bench::HardwareManagerName},
    {"rackd Status TCP", W_ETH0, Wire::Ports::HardwareStatus.pText},
    {"rackd Commands", W_IPC, Wire::Bench::HardwareCommandName},
    {"rackd Vitals", W_ETH0, Wire::Ports::Vitals.pText},
    {"Front Panel to Web", W_ETH0, Wire::Ports::MenuRequest.pText},
    {"Front Panel Menu", W_ETH0, Wire::Ports::MenuLink.pText},
    {"Front Panel Peer", W_METER_BOARDS, Wire::Ports::Peer.pText},
    {"Right LCD", W_ETH0, Wire::Ports::PanelMute.pText},
    {"Volume", W_IPC, Wire::DisplayManager::VolumeName},
    {"Dolby Status TCP", W_ETH0, Wire::Ports::Decoder.pText},
    {"Dolby Command", W_IPC, Wire::Bench::DecoderCommandName},
    {"EEPROM Status IPC", W_IPC, Wire::Bench::IdentityStatusName},
    {"EEPROM Status TCP", W_ETH0, Wire::Ports::Identity.pText},
    {"EEPROM Command", W_IPC, Wire::Bench::IdentityCommandName},
    {"Encoder Status", W_ETH0, Wire::Ports::EncoderState.pText},
    {"Fan Control", W_ETH0, Wire::Ports::FanControl.pText},
    {"Web", W_ETH0, Wire::Ports::Web.pText},
    {"Loudness for LC", W_LOCAL, Wire::Ports::LoudnessSample.pText},
    {"Loudness for FP", W_ETH0, Wire::Ports::LoudnessReading.pText},
};

// The loudness ports carry binary streams as well; only these are shown.
const char* const LoudnessTopics[] = {Wire::WebServer::LoudnessClusterTopic,
                                      Wire::WebServer::LoudnessCmdTopic,
                                      Wire::HardwareManager::LoudnessConfigurationTopic};
const char* const MeterBoards[] = {Wire::Panels::Meter1Address, Wire::Panels::Meter2Address};

MonChannel_s Channels[NUM_MON_CHANNELS];

// Matches "Loudness for LC" and "Loudness for FP", the last two rows of Table.
bool IsLoudness(int Index) { return Index == 20 || Index == 21; }

std::string Tcp(const char* pAddress, const char* pPort) {
    char Text[TCP_SOCKET_STRING_SIZE];
    CreateTcpSocketStringFromIpAndPort(Text, pAddress, pPort);
    return Text;
}

void OnChannelFrames(const Frames_t& Frames, void* pArg) {
    const int Index = static_cast<int>(reinterpret_cast<intptr_t>(pArg));
    // Messages queued before a stop can still arrive after the unsubscribe; the flag keeps them
    // off the screen.
    if (Channels[Index].Listening) MonChannelPrintMessage(Index, Frames);
}

// Topics must be removed exactly as they were added. ZeroMQ counts identical subscriptions and an
// unsubscribe removes one of them, so callers check Listening first to avoid stacking them up.
void Subscribe(int Index, bool On) {
    zsock_t* pSock = Channels[Index].pZmqSock;
    if (IsLoudness(Index)) {
        for (const char* pTopic : LoudnessTopics) {
            if (On)
                zsock_set_subscribe(pSock, pTopic);
            else
                zsock_set_unsubscribe(pSock, pTopic);
        }
    } else if (On) {
        zsock_set_subscribe(pSock, "");
    } else {
        zsock_set_unsubscribe(pSock, "");
    }
}

}  // namespace

void MonChannelsInit(zloop_t* pLoop, const char* pEth0Address) {
    UNIT_ASSERT(nullptr != pLoop);
    for (int i = 0; i < NUM_MON_CHANNELS; i++) {
        MonChannel_s& C = Channels[i];
        const ChannelDef_s& D = Table[i];
        // The list pads names to a column of 24, the same as MON_NAME_MAX, so a longer name would
        // push its endpoint out of line.
        UNIT_ASSERT(nullptr != D.pName && D.pName[0] != '\0' && std::strlen(D.pName) <= MON_NAME_MAX);
        C.pName = D.pName;
        C.pLoop = pLoop;
        std::vector<std::string> Endpoints;
        switch (D.Where) {
            case W_IPC:
                Endpoints.push_back(std::string("ipc://") + Wire::Messaging::IpcFolder + "/" + D.pPathOrPort);
                break;
            case W_ETH0:
                Endpoints.push_back(Tcp(pEth0Address, D.pPathOrPort));
                break;
            case W_LOCAL:
                Endpoints.push_back(Tcp("127.0.0.1", D.pPathOrPort));
                break;
            case W_METER_BOARDS:
                // One socket connects to both boards, so their messages arrive mixed on a single
                // channel.
                for (const char* pBoard : MeterBoards) Endpoints.push_back(Tcp(pBoard, D.pPathOrPort));
                break;
        }
        C.pZmqSock = OpenFrameReader(pLoop, Endpoints, nullptr, OnChannelFrames,
                                     reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        C.SocketAddress.clear();
        // Two endpoints A and B become "A,B"; a single one has no comma.
        for (const std::string& E : Endpoints) C.SocketAddress += (C.SocketAddress.empty() ? "" : ",") + E;
        // Made subscribed and then stopped, so every channel starts quiet.
        C.Listening = true;
        Subscribe(i, true);
        MonChannelStop(i);
    }
}

void MonChannelsCleanup() {
    for (MonChannel_s& C : Channels) {
        CloseFrameReader(C.pLoop, &C.pZmqSock);
        C.pLoop = nullptr;
    }
}

// The socket test also rejects channels that have not been opened yet, so start and stop assert if
// used before MonChannelsInit.
static bool ValidIndex(int Index) {
    return Index >= 0 && Index < NUM_MON_CHANNELS && Channels[Index].pZmqSock != nullptr;
}

void MonChannelStart(int Index) {
    UNIT_ASSERT(ValidIndex(Index));
    MonChannel_s& C = Channels[Index];
    if (C.Listening) {
        std::printf("Already listening to %s.\n", C.pName);
        return;
    }
    Subscribe(Index, true);
    C.Listening = true;
    std::printf("Listening to %s.\n", C.pName);
}

void MonChannelStop(int Index) {
    UNIT_ASSERT(ValidIndex(Index));
    MonChannel_s& C = Channels[Index];
    // Stopping a quiet channel leaves the socket alone but still prints the line, so
    // MonChannelsStopAll reports all 22.
    if (C.Listening) Subscribe(Index, false);
    C.Listening = false;
    std::printf("Ignoring %s.\n", C.pName);
}

void MonChannelsStopAll() {
    for (int i = 0; i < NUM_MON_CHANNELS; i++) MonChannelStop(i);
}

// Answers false for a bad index, where start and stop would assert.
bool MonChannelListening(int Index) { return ValidIndex(Index) && Channels[Index].Listening; }

// Index must be 0 to 21, as it goes straight into the table.
const char* MonChannelName(int Index) { return Table[Index].pName; }

// The pointer belongs to the channel's string and is good until MonChannelsInit builds that text
// again.
const char* MonChannelEndpoint(int Index) { return Channels[Index].SocketAddress.c_str(); }

void MonChannelsPrintList() {
    std::printf("\n\n Available Zmq Sockets: \n");
    for (int i = 0; i < NUM_MON_CHANNELS; i++)
        std::printf(" - %2d %-24s (%s)\n", i, Table[i].pName, Channels[i].SocketAddress.c_str());
}

void MonChannelPrintMessage(int Index, const Frames_t& Frames) {
    std::printf("\n\n Message received from %s (%s):\n", Table[Index].pName,
                Channels[Index].SocketAddress.c_str());
    for (size_t f = 0; f < Frames.size(); f++) {
        std::printf(" String %d: ", static_cast<int>(f));
        const std::string Shown = FormatMonitoredFrame(Frames[f]);
        // Written by length, so a zero byte in the text would not cut the output short.
        std::fwrite(Shown.data(), 1, Shown.size(), stdout);
    }
    std::fflush(stdout);
}
