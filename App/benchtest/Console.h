#pragma once
// Base of every menu of the console: line input, number parsing, the prompt
// and a placeholder menu. Input is polled from the loop's timer and never
// waited for.

#include <string>

class cLineInput;

class cConsole {
public:
    cConsole();
    virtual ~cConsole();
    // The letter already upper-cased; true asks to leave this menu.
    virtual bool TakeAction(char Action);
    virtual void PrintMenu();
    virtual void Prompt();
    // One tick: reads a line when there is one and acts on its first letter.
    virtual bool Update();

    bool CharAvail();
    // Reads a line into LineBuf and gives its first character ('\n' for an
    // empty line). Once input has ended every read gives "X", so each menu
    // leaves as if the technician typed it.
    bool GetChar(char* pChar);
    // The first letter of a waiting line, upper-cased; false when none waits.
    bool NextAction(char* pAction);
    // A line is there and begins with X (either case). The line is taken.
    bool CheckForExit();
    // The whole text (blanks around it allowed) must be one number in the
    // base, and within [Min, Max] before it is narrowed to an int.
    bool GetInt(const char* pText, int Min, int Max, int Base, int* pOut);

    // The input every console reads (standard input unless a test sets one).
    static void SetInput(cLineInput* pNewInput);
    static cLineInput* GetInput();

    char LineBuf[256];

protected:
    static void Flush();
    // What every menu does with a key it has no action for: an empty line
    // is nothing, "?" prints the menu, anything else is reported.
    void CommonAction(char Action);
    void ReportUnknown(char Action);
};

// Parses the whole text as one number (blanks around it allowed); false
// when it is not exactly one number that fits a long.
bool ParseWholeNumber(const char* pText, int Base, long* pOut);
