/*
 * Plays a serial decoder module for programs that run on a simulated board under one root folder.
 * A single loop in Run opens a pseudo-terminal, links it as dev/ttyS1, feeds arriving bytes to
 * Module and writes its replies back. The same loop passes the enable pin to Module and drives two
 * status pins through GPIO files. About every 50 ms it also picks up a changed board.json and
 * publishes Module's state as JSON. Run must create the terminal before Plug can link it.
 */
#include "DecoderEmulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace Sim {

namespace {
uint64_t NowMs() {
    struct timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    // 12 s and 345678901 ns give 12345.
    return static_cast<uint64_t>(T.tv_sec) * 1000u + static_cast<uint64_t>(T.tv_nsec) / 1000000u;
}

void MakeDirs(const std::string& Path) {
    // Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty
    // prefix before the leading slash, and folders that already exist just make mkdir fail
    // harmlessly.
    for (size_t Pos = 1; Pos <= Path.size(); ++Pos)
        if (Pos == Path.size() || Path[Pos] == '/') ::mkdir(Path.substr(0, Pos).c_str(), 0755);
}

std::string GpioFile(const std::string& Root, unsigned Gpio, const char* pName) {
    return Root + "/sys/class/gpio/gpio" + std::to_string(Gpio) + "/" + pName;
}

bool ReadText(const std::string& Path, std::string* pText) {
    int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) return false;
    char Buf[64];
    ssize_t N = ::read(Fd, Buf, sizeof(Buf));
    ::close(Fd);
    // An empty file counts as a failure, so callers may look at the first character without a
    // length check.
    if (N <= 0) return false;
    pText->assign(Buf, static_cast<size_t>(N));
    return true;
}
}  // namespace

DecoderEmulator::DecoderEmulator(const std::string& InitRoot)
    : Root(InitRoot),
      LinkPath(InitRoot + "/dev/ttyS1"),
      Master(-1),
      Slave(-1),
      Linked(false),
      Stopping(false),
      BoardMtimeNs(-1) {}

DecoderEmulator::~DecoderEmulator() {
    Plug(false);
    if (Master >= 0) ::close(Master);
    if (Slave >= 0) ::close(Slave);
}

void DecoderEmulator::Plug(bool Plugged) {
    if (Plugged == Linked) return;
    if (Plugged) {
        MakeDirs(Root + "/dev");
        ::unlink(LinkPath.c_str());
        // Linked stays false when symlink fails, so the next pass of Run tries again.
        Linked = ::symlink(TerminalName.c_str(), LinkPath.c_str()) == 0;
    } else {
        ::unlink(LinkPath.c_str());
        Linked = false;
    }
}

void DecoderEmulator::LoadDescription() {
    std::string Path = Root + "/board.json";
    struct stat St;
    // A missing file counts as time 0, which still differs from the initial -1, so the first call
    // configures Module with a null description.
    long long Mtime =
        ::stat(Path.c_str(), &St) == 0 ? St.st_mtim.tv_sec * 1000000000LL + St.st_mtim.tv_nsec : 0;
    if (Mtime == BoardMtimeNs) return;
    BoardMtimeNs = Mtime;
    json_t* pRoot = Mtime != 0 ? json_load_file(Path.c_str(), 0, nullptr) : nullptr;
    // A file half written is read again at its next change.
    if (Mtime != 0 && pRoot == nullptr) {
        // -1 matches no file time, so the next slow pass parses again even if the time stamp stays
        // the same.
        BoardMtimeNs = -1;
        return;
    }
    Module.Configure(json_object_get(pRoot, "decoder"));
    json_decref(pRoot);
}

bool DecoderEmulator::ReadEnable() {
    std::string Direction;
    std::string Value;
    // The pin counts as enabled only once a program has made it an output; an unexported pin has
    // no file and reads as off.
    if (!ReadText(GpioFile(Root, kEnableGpio, "direction"), &Direction) ||
        Direction.compare(0, 3, "out") != 0)
        return false;
    return ReadText(GpioFile(Root, kEnableGpio, "value"), &Value) && Value[0] == '1';
}

void DecoderEmulator::WriteInput(unsigned Gpio, bool High) {
    std::string Direction;
    std::string Value;
    if (!ReadText(GpioFile(Root, Gpio, "direction"), &Direction) || Direction.compare(0, 2, "in") != 0)
        return;
    if (ReadText(GpioFile(Root, Gpio, "value"), &Value) && Value[0] == (High ? '1' : '0')) return;
    // One byte in place: a reader never sees the file empty.
    int Fd = ::open(GpioFile(Root, Gpio, "value").c_str(), O_WRONLY | O_CLOEXEC);
    if (Fd < 0) return;
    const char Level = High ? '1' : '0';
    // Only the first byte is replaced, so a newline after the digit stays.
    if (::pwrite(Fd, &Level, 1, 0) != 1) std::fprintf(stderr, "decodersim: cannot drive gpio%u\n", Gpio);
    ::close(Fd);
}

void DecoderEmulator::WriteState() {
    std::string Text = Module.DescribeJson();
    // The file is rewritten only when the text differs from the last one.
    if (Text == LastState) return;
    LastState = Text;
    std::string Dir = Root + "/state";
    MakeDirs(Dir);
    // The temporary file sits in the same folder, so the rename swaps it in whole and a reader
    // never gets half a state.
    std::string Tmp = Dir + "/decodersim.json.tmp";
    FILE* pFile = std::fopen(Tmp.c_str(), "w");
    if (pFile == nullptr) return;
    std::fputs(Text.c_str(), pFile);
    std::fclose(pFile);
    ::rename(Tmp.c_str(), (Dir + "/decodersim.json").c_str());
}

bool DecoderEmulator::Run() {
    char Name[128] = {0};
    // The slave end stays open here too, so the master sees no hang-up when a program closes its
    // port.
    if (::openpty(&Master, &Slave, Name, nullptr, nullptr) != 0) {
        std::perror("decodersim: openpty");
        return false;
    }
    TerminalName = Name;
    struct termios T;
    if (::tcgetattr(Slave, &T) == 0) {
        ::cfmakeraw(&T);
        ::tcsetattr(Slave, TCSANOW, &T);
    }
    ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
    uint64_t LastSlowMs = 0;
    std::vector<uint8_t> Out;
    while (!Stopping) {
        uint64_t Now = NowMs();
        if (Now - LastSlowMs >= 50) {
            LastSlowMs = Now;
            LoadDescription();
            WriteState();
        }
        Plug(Module.LineConnected());
        Module.Step(ReadEnable(), Now);
        WriteInput(kNoErr0Gpio, Module.NoError());
        WriteInput(kNoErr1Gpio, Module.NoError());
        struct pollfd P = {Master, POLLIN, 0};
        // The 2 ms timeout paces the loop, so pins are still polled when the line is silent.
        if (::poll(&P, 1, 2) > 0 && (P.revents & POLLIN)) {
            uint8_t Buf[512];
            ssize_t N = ::read(Master, Buf, sizeof(Buf));
            if (N > 0) {
                Out.clear();
                // An unplugged module or line hears nothing.
                if (Module.LineConnected()) Module.Receive(Buf, static_cast<size_t>(N), &Out);
                size_t Done = 0;
                while (Done < Out.size()) {
                    ssize_t W = ::write(Master, Out.data() + Done, Out.size() - Done);
                    // The master is non-blocking: a full terminal buffer gives EAGAIN, and the
                    // rest is sent from Done once there is room.
                    if (W < 0 && errno == EAGAIN) {
                        struct pollfd Wp = {Master, POLLOUT, 0};
                        ::poll(&Wp, 1, 10);
                        continue;
                    }
                    if (W <= 0) break;
                    Done += static_cast<size_t>(W);
                }
            }
        }
    }
    return true;
}

}  // namespace Sim
