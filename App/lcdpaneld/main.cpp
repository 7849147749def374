// lcdpaneld: the front panel's display manager.
#include <cstdio>

#include "DispMgr.h"

int main() {
    // The log is a file: one line as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return DispMgr_Main();
}
