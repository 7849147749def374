// Any text to the decoder manager's readers: the first byte picks the reader
// (decoder commands, the touch screens' Dolby controls, presets), the rest is
// the message (for a decoder command, topic and word split at the first NUL),
// delivered as the reader's listener would. The module's port is closed, so
// the one write a reader makes at once (the front panel's mix mode) fails
// without waiting for an answer.

#include <Sim/SimBoard.h>
#include <czmq.h>
#include <pty.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "MainCzmq.h"
#include "Prot.h"
#include "Protocol.h"
#include "PublishDecodingStatus.h"
#include "Tokens/TokenLists.h"

namespace {

void BringUp() {
    static const bool Done = [] {
        // The readers' diagnostics would flood the fuzzer's output.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) return false;
        Sim::Board::Instance().Reset();
        // Nothing here reads the transfer journal; keeping it costs every input.
        Sim::Board::Instance().GetJournal().Keep(false);
        // A line with nobody at the other end: the readers never wait on the module.
        int Master = -1;
        int Slave = -1;
        char Name[128];
        if (::openpty(&Master, &Slave, Name, nullptr, nullptr) != 0) return false;
        Sim::Board::Instance().SetSerialPort(1, Name);
        CreateC1100TokenLists();
        SetupCommonTokenList();
        ProtocolSetup();
        cProt::GetInstance()->CloseUARTPort();
        PublishStatusCreateAt("inproc://decoderd-fuzz-status");
        return true;
    }();
    if (!Done) __builtin_trap();
}

int Deliver(int (*Callback)(zloop_t*, zsock_t*, void*), const std::string& Topic, const std::string& Text) {
    static zsock_t* pOut = zsock_new_pair("@inproc://decoderd-fuzz");
    static zsock_t* pIn = zsock_new_pair(">inproc://decoderd-fuzz");
    zmsg_t* pMessage = zmsg_new();
    zmsg_addmem(pMessage, Topic.data(), Topic.size());
    zmsg_addmem(pMessage, Text.data(), Text.size());
    if (zmsg_send(&pMessage, pOut) != 0) __builtin_trap();
    return Callback(nullptr, pIn, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    if (Size == 0) return 0;
    BringUp();
    std::string Text(reinterpret_cast<const char*>(pData + 1), Size - 1);
    switch (pData[0] % 3) {
        case 0: {
            size_t Split = Text.find('\0');
            std::string Topic = Split == std::string::npos ? Text : Text.substr(0, Split);
            std::string Word = Split == std::string::npos ? "" : Text.substr(Split + 1);
            Deliver(DolbyCommandCallback, Topic, Word);
            break;
        }
        case 1:
            Deliver(PreParseFpMessage, "DolbyFpControl", Text);
            break;
        default:
            Deliver(WebCallback, "PresetConfiguration", Text);
            break;
    }
    return 0;
}
