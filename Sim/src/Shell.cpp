/*
 * Stands in for running shell commands: each one is recorded and logged, then either left to the
 * caller to run for real or answered by a Responder. Begin makes that choice. For a simulated
 * command, MakeStream turns the Result into a FILE* and remembers its wait status, which
 * FinishStream hands back when the stream is closed. Lock guards all the shared state.
 */
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "BoardImpl.h"
#include "Sim/SimBackend.h"

namespace Sim::Shell {

namespace {
std::mutex Lock;
Responder TheResponder;
bool RealAllowed = false;
std::vector<std::string> Commands;
std::map<FILE*, int> Streams;  // streams made here, with their wait status

// Overrides the environment when set; while empty, UNIT_SANDBOX is read again at each call.
std::optional<bool> SandboxDecided;

// The caller must hold Lock. It is not recursive, so code already holding it has to use this and
// not InSandbox.
bool SandboxLocked() {
    if (SandboxDecided) return *SandboxDecided;
    const char* pValue = std::getenv("UNIT_SANDBOX");
    return pValue != nullptr && std::string(pValue) == "1";
}

bool NeedsQuoting(const std::string& Arg) {
    if (Arg.empty()) return true;
    for (char C : Arg) {
        bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
                     std::string("_./:=,+@%-").find(C) != std::string::npos;
        if (!Plain) return true;
    }
    return false;
}
}  // namespace

void SetResponder(Responder Fn) {
    std::lock_guard<std::mutex> Guard(Lock);
    TheResponder = std::move(Fn);
}

void AllowRealCommands(bool Allow) {
    std::lock_guard<std::mutex> Guard(Lock);
    RealAllowed = Allow;
}

std::vector<std::string> Recorded() {
    std::lock_guard<std::mutex> Guard(Lock);
    return Commands;
}

void ClearRecorded() {
    std::lock_guard<std::mutex> Guard(Lock);
    Commands.clear();
}

bool InSandbox() {
    std::lock_guard<std::mutex> Guard(Lock);
    return SandboxLocked();
}

void SetInSandbox(std::optional<bool> Inside) {
    std::lock_guard<std::mutex> Guard(Lock);
    SandboxDecided = Inside;
}

// Returns true when the caller must run the command itself, and *pResult is then left untouched. A
// false return means *pResult holds the answer, a default Result if no responder is set.
bool Begin(const std::string& Command, Result* pResult) {
    std::string LogPath = Board::Instance().SimRoot() + "/commands.log";
    Responder Fn;
    bool Real = false;
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Commands.push_back(Command);
        Real = RealAllowed || SandboxLocked();
        // Copied so that it runs after Lock is released; a responder may then call Recorded or
        // SetResponder without a deadlock.
        Fn = TheResponder;
    }
    // One line per command, even when the command holds line breaks.
    std::string Line = Command;
    for (char& C : Line)
        if (C == '\n' || C == '\r') C = ' ';
    if (FILE* pLog = std::fopen(LogPath.c_str(), "ae")) {
        std::fprintf(pLog, "%s\n", Line.c_str());
        std::fclose(pLog);
    }
    if (Real) return true;
    *pResult = Fn ? Fn(Command) : Result{};
    return false;
}

// Packs the result as wait() reports it: exit status 3 becomes 0x300, signal 9 becomes 9. A signal
// wins over an exit status.
int WaitStatus(const Result& R) {
    if (R.Signal != 0) return R.Signal & 0x7f;
    return (R.ExitStatus & 0xff) << 8;
}

std::string JoinArgv(const std::vector<std::string>& Argv) {
    std::string Line;
    for (const std::string& Arg : Argv) {
        if (!Line.empty()) Line += ' ';
        if (!NeedsQuoting(Arg)) {
            Line += Arg;
            continue;
        }
        Line += '\'';
        for (char C : Arg) {
            // A single quote cannot stand inside single quotes, so they are closed, an escaped
            // quote is added and they open again: it's becomes 'it'\''s'.
            if (C == '\'')
                Line += "'\\''";
            else
                Line += C;
        }
        Line += '\'';
    }
    return Line;
}

FILE* MakeStream(const Result& R, const char* pType) {
    if (pType == nullptr || (pType[0] != 'r' && pType[0] != 'w')) {
        errno = EINVAL;
        return nullptr;
    }
    if (R.CannotRun) {
        errno = ENOENT;
        return nullptr;
    }
    FILE* pStream = nullptr;
    if (pType[0] == 'r') {
        // An unnamed temporary file holds the output whatever its size.
        pStream = std::tmpfile();
        if (pStream == nullptr) return nullptr;
        if (!R.Output.empty()) std::fwrite(R.Output.data(), 1, R.Output.size(), pStream);
        // Back to the start, or the reader would begin at the end of the output just written.
        std::rewind(pStream);
    } else {
        // What the caller writes to the command is discarded.
        pStream = std::fopen("/dev/null", "we");
        if (pStream == nullptr) return nullptr;
    }
    std::lock_guard<std::mutex> Guard(Lock);
    Streams[pStream] = WaitStatus(R);
    return pStream;
}

int FinishStream(FILE* pStream) {
    int Status = 0;
    {
        std::lock_guard<std::mutex> Guard(Lock);
        auto It = Streams.find(pStream);
        // Not a stream from MakeStream: it is left open for the caller to deal with.
        if (It == Streams.end()) return -2;
        Status = It->second;
        // Removed before fclose, because once closed the same FILE* may be given to a new stream
        // on another thread.
        Streams.erase(It);
    }
    std::fclose(pStream);
    return Status;
}

}  // namespace Sim::Shell
