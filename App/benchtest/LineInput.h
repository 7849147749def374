#pragma once
// Lines typed on the console, taken without ever waiting. Input is read
// straight from the descriptor into a buffer of our own, so several lines
// arriving at once (a pipe, a paste) are handed out one by one and none is
// lost behind a stdio buffer that polling cannot see.

#include <string>

class cLineInput {
public:
    static constexpr size_t MAX_LINE = 255;

    explicit cLineInput(int Fd = 0);
    void SetFd(int Fd);
    // Reads what the descriptor holds now; true when a line can be taken
    // (a whole line is buffered, or input has ended).
    bool LineAvailable();
    // Takes the next line without its line end (at most MAX_LINE characters,
    // the rest of a longer line is dropped). False when no line is ready.
    // After the end of input, the last unterminated text, then false.
    bool TakeLine(std::string* pLine);
    // The descriptor reported end of input (or a read error) and every
    // buffered line has been taken.
    bool Ended() const { return InputEnded && Pending.empty(); }
    // A read error happened (reported once by the caller).
    bool ReadFailed() const { return Failed; }

private:
    void Fill();
    int Fd;
    std::string Pending;
    bool InputEnded = false;
    bool Failed = false;
    bool Dropping = false;  // inside the tail of an overlong line
};
