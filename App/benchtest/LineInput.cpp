/*
 * Gathers input in Pending and cuts it into lines without blocking. Both public calls go through
 * Fill, which polls with a zero timeout and appends what is there. Once InputEnded is set,
 * leftover text without a line end counts as a last line.
 */
#include "LineInput.h"

#include <Platform/Platform.h>
#include <poll.h>

#include <cerrno>

cLineInput::cLineInput(int InitFd) : Fd(InitFd) {}

// Text and flags of the old descriptor are discarded, but the descriptor itself is not closed
// here.
void cLineInput::SetFd(int NewFd) {
    Fd = NewFd;
    Pending.clear();
    InputEnded = Failed = Dropping = false;
}

void cLineInput::Fill() {
    if (InputEnded) return;
    // Bounded, so a flood of input cannot starve the loop.
    for (int Round = 0; Round < 16; Round++) {
        struct pollfd P = {Fd, POLLIN, 0};
        int Ready = poll(&P, 1, 0);
        if (Ready < 0 && errno == EINTR) continue;
        if (Ready <= 0) return;
        char Buf[512];
        ssize_t Got = Platform::Read(Fd, Buf, sizeof(Buf));
        // Neither error means the end of input; the next call tries again.
        if (Got < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (Got <= 0) {
            // A hung-up terminal or a closed pipe: nothing more will come.
            if (Got < 0) Failed = true;
            InputEnded = true;
            return;
        }
        for (ssize_t i = 0; i < Got; i++) {
            const char C = Buf[i];
            if (C == '\n') {
                Dropping = false;
                Pending.push_back('\n');
                continue;
            }
            if (Dropping) continue;
            // Length of the unterminated last line in the buffer.
            const size_t LastEnd = Pending.rfind('\n');
            const size_t Length =
                LastEnd == std::string::npos ? Pending.size() : Pending.size() - LastEnd - 1;
            // Characters 1 to 255 are kept and the 256th starts the dropping, which lasts until
            // the line end. That '\n' is still stored, so the shortened line is delivered.
            if (Length >= MAX_LINE) {
                Dropping = true;
                continue;
            }
            Pending.push_back(C);
        }
        // Further input stays in the descriptor once a line is ready, which limits how far Pending
        // grows.
        if (Pending.find('\n') != std::string::npos) return;
    }
}

bool cLineInput::LineAvailable() {
    Fill();
    return Pending.find('\n') != std::string::npos || (InputEnded && !Pending.empty());
}

bool cLineInput::TakeLine(std::string* pLine) {
    if (!LineAvailable()) return false;
    const size_t End = Pending.find('\n');
    if (End == std::string::npos) {
        *pLine = Pending;
        Pending.clear();
    } else {
        *pLine = Pending.substr(0, End);
        Pending.erase(0, End + 1);
    }
    // Removes one carriage return, so "A\r\n" is delivered as "A".
    if (!pLine->empty() && pLine->back() == '\r') pLine->pop_back();
    return true;
}
