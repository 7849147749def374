/*
 * Turns waiting input lines into menu actions without blocking. Update asks NextAction for a
 * letter, which goes through CharAvail and GetChar to the shared line input, and passes it to the
 * virtual TakeAction of the derived menu. The input source is shared by all consoles, while each
 * console keeps its own LineBuf with the last line read. GetInt and ParseWholeNumber check typed
 * numbers strictly before handing them on.
 */
#include "Console.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LineInput.h"

static cLineInput StdinInput(0);
static cLineInput* pSharedInput = &StdinInput;

cConsole::cConsole() { std::memset(LineBuf, 0, sizeof(LineBuf)); }

cConsole::~cConsole() = default;

// Null goes back to standard input. The object is only pointed to and not deleted here, so the
// caller keeps it alive until another input is set.
void cConsole::SetInput(cLineInput* pNewInput) {
    pSharedInput = pNewInput != nullptr ? pNewInput : &StdinInput;
}

cLineInput* cConsole::GetInput() { return pSharedInput; }

void cConsole::Flush() { std::fflush(stdout); }

// Ended input counts as available; otherwise NextAction would stop early and the "X" made by
// GetChar would not reach the menu.
bool cConsole::CharAvail() { return pSharedInput->LineAvailable() || pSharedInput->Ended(); }

bool cConsole::GetChar(char* pChar) {
    std::string Line;
    // Tried before the end test, so lines still queued when input ends are delivered before the
    // "X".
    if (pSharedInput->TakeLine(&Line)) {
        // A line over 254 characters is cut to fit the buffer and loses its line end.
        std::snprintf(LineBuf, sizeof(LineBuf), "%s\n", Line.c_str());
        *pChar = LineBuf[0];
        return true;
    }
    if (pSharedInput->Ended()) {
        // Static, so a failed read is reported once for all consoles although each later read
        // comes through here again.
        static bool Reported = false;
        if (pSharedInput->ReadFailed() && !Reported) {
            Reported = true;
            std::printf("\n IO ERROR ");
            Flush();
        }
        std::snprintf(LineBuf, sizeof(LineBuf), "X\n");
        *pChar = 'X';
        return true;
    }
    return false;
}

bool cConsole::NextAction(char* pAction) {
    char C = 0;
    if (!CharAvail() || !GetChar(&C)) return false;
    *pAction = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    return true;
}

bool cConsole::CheckForExit() {
    char Action = 0;
    return NextAction(&Action) && Action == 'X';
}

bool ParseWholeNumber(const char* pText, int Base, long* pOut) {
    if (pText == nullptr) return false;
    const char* p = pText;
    while (std::isspace(static_cast<unsigned char>(*p))) p++;
    // strtol would also take a sign followed by blanks or nothing at all.
    const char* pDigits = (*p == '+' || *p == '-') ? p + 1 : p;
    // Letters pass because they are digits in higher bases, such as "ff" in base 16; strtol
    // decides whether they fit the base.
    if (!std::isalnum(static_cast<unsigned char>(*pDigits))) return false;
    char* pEnd = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old value would reject a good
    // number.
    errno = 0;
    const long Value = std::strtol(p, &pEnd, Base);
    if (errno != 0 || pEnd == p) return false;
    while (std::isspace(static_cast<unsigned char>(*pEnd))) pEnd++;
    // "42 \n" is accepted as 42, while "42 7" stops here at the 7. On failure pOut is left
    // untouched.
    if (*pEnd != '\0') return false;
    *pOut = Value;
    return true;
}

bool cConsole::GetInt(const char* pText, int Min, int Max, int Base, int* pOut) {
    long Value = 0;
    if (!ParseWholeNumber(pText, Base, &Value)) {
        // Not a number: shown as typed, without its line end.
        std::string Shown = pText != nullptr ? pText : "";
        while (!Shown.empty() && std::isspace(static_cast<unsigned char>(Shown.back()))) Shown.pop_back();
        std::printf("\n Input %s out of acceptable range (%d - %d)\n\n", Shown.c_str(), Min, Max);
        return false;
    }
    // Compared as a long, before the cast: where long has 64 bits, 4294967297 would narrow to 1
    // and could seem in range.
    if (Value < Min || Value > Max) {
        std::printf("\n Input %ld out of acceptable range (%d - %d)\n\n", Value, Min, Max);
        return false;
    }
    *pOut = static_cast<int>(Value);
    return true;
}

void cConsole::CommonAction(char Action) {
    if (Action == '\n' || Action == '\r') return;
    if (Action == '?')
        PrintMenu();
    else
        ReportUnknown(Action);
}

void cConsole::ReportUnknown(char Action) {
    // Without the unsigned cast, a byte such as 0xe9 could be sign-extended and print as ffffffe9.
    std::printf("\n Unrecognized action %c (0x%02x) \n\n", Action, static_cast<unsigned char>(Action));
}

void cConsole::PrintMenu() {
    std::printf("\n\n Need to create your own debug menu.\n");
    std::printf("\n  Example Menu\n");
    std::printf(" A = Do something\n");
    std::printf(" B = Do something else\n");
    std::printf(" X = Exit\n");
    std::printf(" ? = This Menu.\n");
}

void cConsole::Prompt() {
    std::printf("\n -> ");
    Flush();
}

bool cConsole::TakeAction(char Action) {
    switch (Action) {
        case 'A':
            std::printf("\n You really need to write your own.\n");
            break;
        case 'B':
            std::printf("\n Or don't ... \n");
            break;
        case 'X':
            return true;
        default:
            CommonAction(Action);
            break;
    }
    Prompt();
    return false;
}

// True means the menu wants to be left; no waiting line and a handled action both give false.
bool cConsole::Update() {
    char Action = 0;
    return NextAction(&Action) && TakeAction(Action);
}
