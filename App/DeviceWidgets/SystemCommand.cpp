/*
 * Runs shell commands through the Platform layer and returns true for a failure, false for
 * success. The short wrappers differ in the run type they hand to SysRunAll, which settles whether
 * output is discarded and whether the status counts. SysRunGetOutput takes a separate path over a
 * pipe and copies the command's output to the caller.
 */
#include "SystemCommand.h"

#include <Platform/Platform.h>
#include <Platform/UnitAssert.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>

namespace {
const char SYSCALL_ERR[] = "SysCallErr: ";
// The redirection takes 16 characters and the terminator one, so a command that gets it can be 143
// characters long.
constexpr size_t MAX_COMMAND = 160;

// Appends the redirection that discards the command's output.
void ModifyCommand(char* pBuf, const char* pCmd) {
    int Len = std::snprintf(pBuf, MAX_COMMAND, "%s >/dev/null 2>&1", pCmd);
    // snprintf returns the length it needed, so a cut-off command is caught here instead of
    // running with half a redirection.
    UNIT_ASSERT(Len > 0 && static_cast<size_t>(Len) < MAX_COMMAND);
}
}  // namespace

bool SysRunAll(const char* pIncomingCmd, SysRunType_e RunType) {
    UNIT_ASSERT(pIncomingCmd != nullptr);
    char Modified[MAX_COMMAND];
    const char* pCmd = pIncomingCmd;
    if (RunType == SRT_NO_OP || RunType == SRT_NO_OP_NO_CHECKS) {
        ModifyCommand(Modified, pIncomingCmd);
        pCmd = Modified;
    }
    // What this program printed so far comes before the command's output.
    std::fflush(stdout);
    int Status = Platform::System(pCmd);
    // Leaves before the status is looked at, so this type reports success even when the command
    // could not be started.
    if (RunType == SRT_NO_OP_NO_CHECKS) return false;
    if (Status == -1) {
        std::printf("%sCmd %s failed.\n", SYSCALL_ERR, pCmd);
        return true;
    }
    if (WIFEXITED(Status)) {
        if (WEXITSTATUS(Status) == 0) return false;
        std::printf("%sCmd %s returned %d.\n", SYSCALL_ERR, pCmd, WEXITSTATUS(Status));
        return true;
    }
    // Killed or otherwise not ended normally: the command did not do its job.
    if (WIFSIGNALED(Status)) {
        std::printf("%sCmd %s ended by signal %d.\n", SYSCALL_ERR, pCmd, WTERMSIG(Status));
    } else {
        std::printf("%sCmd %s failed.\n", SYSCALL_ERR, pCmd);
    }
    return true;
}

bool SysRun(const char* pCmd) { return SysRunAll(pCmd, SRT_ALL); }

bool SysRunNoOp(const char* pCmd) { return SysRunAll(pCmd, SRT_NO_OP); }

bool SysRunNoChecks(const char* pCmd) { return SysRunAll(pCmd, SRT_NO_OP_NO_CHECKS); }

bool SysRunGetOutput(const char* pCmd, char* pRet, uint32_t RetSize) {
    UNIT_ASSERT(pCmd != nullptr);
    UNIT_ASSERT(pRet != nullptr);
    if (RetSize > 0) std::memset(pRet, 0, RetSize);
    FILE* pPipe = Platform::Popen(pCmd, "r");
    if (pPipe == nullptr) {
        std::printf("%sError opening pipe.\n", SYSCALL_ERR);
        return true;
    }
    size_t Kept = 0;
    char Chunk[256];
    size_t NumRead;
    // Read to the end so the command never blocks on a full pipe.
    while ((NumRead = std::fread(Chunk, 1, sizeof(Chunk), pPipe)) > 0) {
        // One byte stays reserved: with RetSize 8 at most 7 bytes are kept, and the zero fill
        // above ends the string. Output beyond that is read and dropped.
        if (RetSize > 1 && Kept < RetSize - 1) {
            size_t Take = NumRead;
            if (Take > RetSize - 1 - Kept) Take = RetSize - 1 - Kept;
            std::memcpy(pRet + Kept, Chunk, Take);
            Kept += Take;
        }
    }
    int Status = Platform::Pclose(pPipe);
    return Status != 0;
}
