#pragma once
// Shell-command runners. The command text goes to the shell as it stands:
// only fixed commands or commands built from validated tokens belong here.

#include <cstdint>

enum SysRunType_e {
    SRT_ALL = 0,              // run, failures reported
    SRT_NO_OP = 1,            // output discarded, failures reported
    SRT_NO_OP_NO_CHECKS = 2,  // output discarded, failures ignored
};

// True when the command could not run, exited with a non-zero status or was
// ended by a signal (SRT_NO_OP_NO_CHECKS: always false).
bool SysRunAll(const char* pIncomingCmd, SysRunType_e RunType);
bool SysRun(const char* pCmd);
bool SysRunNoOp(const char* pCmd);
bool SysRunNoChecks(const char* pCmd);
// Keeps at most RetSize - 1 bytes of standard output, terminated. True when
// the pipe cannot be opened or the command's status is not 0.
bool SysRunGetOutput(const char* pCmd, char* pRet, uint32_t RetSize);
