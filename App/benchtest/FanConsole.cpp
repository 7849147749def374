/*
 * Lets a technician steer the fans and watch the vitals reported by the hardware manager. Two
 * paths meet in one shared instance: keys arrive through TakeAction, which sends fan commands, and
 * vitals arrive through SetVitals, which keeps the latest pointer for PrintMinMax. LoggingOn links
 * the two, since the L key sets it and SetVitals then prints a row for each report. It also holds
 * back the prompt, so that rows are not broken up.
 */
#include "FanConsole.h"

#include <cstdio>
#include <cstdlib>

#include "Publishers.h"
#include "Vitals.h"

cFanConsole* cFanConsole::pInstance = nullptr;

static constexpr int DCY_STEP = 5;

// Creates the console on first use. The separate Registered flag keeps the exit handler from being
// added again if the instance is deleted and later recreated.
cFanConsole* cFanConsole::GetInstance() {
    if (pInstance == nullptr) {
        pInstance = new cFanConsole();
        static bool Registered = false;
        if (!Registered) {
            Registered = true;
            std::atexit(DeleteInstance);
        }
    }
    return pInstance;
}

void cFanConsole::DeleteInstance() {
    delete pInstance;
    // Lets Exists report the deletion and GetInstance build a new console; a second call then
    // deletes null, which does nothing.
    pInstance = nullptr;
}

// Tells whether a console was made without making one, which GetInstance would do.
bool cFanConsole::Exists() { return pInstance != nullptr; }

void cFanConsole::Enter() {
    std::printf("\n Fan Console Instructions: \n");
    std::printf(" - This console communicates with the HWM to control the fans.\n");
    std::printf(" - You may do any of the actions in the menu, even while logging.\n");
    std::printf("\n");
}

void cFanConsole::PrintMenu() {
    std::printf("\n\n Fan Test Menu:\n\n");
    std::printf(" A = Set fans for automatic temperature control.\n");
    std::printf(" I = Increase fan duty cycle by %d%% (exit automatic mode).\n\n", DCY_STEP);
    std::printf(" D = Decrease fan duty cycle by %d%% (exit automatic mode).\n\n", DCY_STEP);
    std::printf(" M = Print Min/Max data\n");
    std::printf(" L = Start logging temperatures and other data once per second.\n");
    std::printf(" H = Reprint logging header.\n");
    std::printf(" S = Stop logging temperatures.\n");
    std::printf(" X = Exit Fan Menu\n");
    std::printf(" ? = This Menu.\n");
}

void cFanConsole::Prompt() {
    std::printf("\n Fan -> ");
    Flush();
}

// The columns line up with the row format in SetVitals, so a width changed in one has to change in
// the other.
void cFanConsole::PrintLogHeader() {
    std::printf("\n  SFP Temps C     FPGA        SFP Volts V          Left Fan            Right Fan\n");
    std::printf(" Sfp1 Sfp2 Madi   TempC    Sfp1   Sfp2   Madi   Int Ext DCY%%  RPM   Int Ext DCY%%  RPM \n");
}

void cFanConsole::PrintMinMax() {
    // Also the case after SetVitals was given null, not just before the first report.
    if (pVitals == nullptr) {
        std::printf("\n\n No vitals received from HWM yet.\n");
        return;
    }
    const Vitals_s& V = *pVitals;
    struct Row {
        const char* pName;
        const cMinMaxCur* p;
    };
    // An entry with a null name stands for a blank line between groups. Its second pointer is null
    // too, so the loop tests the name before it reads any values.
    const Row Rows[] = {{"SFP SDI Cage 1      Temp C", &V.CageSdi1.Temp},
                        {"SFP SDI Cage 1  Voltage mV", &V.CageSdi1.Mv},
                        {nullptr, nullptr},
                        {"SFP SDI Cage 2  Temp     C", &V.CageSdi2.Temp},
                        {"SFP SDI Cage 2  Voltage mV", &V.CageSdi2.Mv},
                        {nullptr, nullptr},
                        {"SFP MADI Cage   Temp     C", &V.CageMadi.Temp},
                        {"SFP MADI Cage   Voltage mV", &V.CageMadi.Mv},
                        {nullptr, nullptr},
                        {"Audio FPGA Die Temp      C", &V.FpgaTemp},
                        {nullptr, nullptr},
                        {"Left Fan        Int Temp C", &V.FanLeft.TempInt},
                        {"Left Fan        Ext Temp C", &V.FanLeft.TempExt},
                        {"Left Fan      Duty Cycle %", &V.FanLeft.Dcy},
                        {"Left Fan     Rev. Per Min.", &V.FanLeft.Rpm},
                        {nullptr, nullptr},
                        {"Right Fan       Int Temp C", &V.FanRight.TempInt},
                        {"Right Fan       Ext Temp C", &V.FanRight.TempExt},
                        {"Right Fan     Duty Cycle %", &V.FanRight.Dcy},
                        {"Right Fan    Rev. Per Min.", &V.FanRight.Rpm}};
    std::printf("\n\n Min / Current / Max Vitals as reported by HWM.\n\n");
    for (const Row& R : Rows) {
        if (R.pName == nullptr)
            std::printf("\n");
        else
            std::printf("%s: %5d %5d %5d\n", R.pName, R.p->Min, R.p->Cur, R.p->Max);
    }
    std::printf("\n");
}

// Keeps the pointer and makes no copy, so the vitals have to stay valid until the next call
// replaces them. The pointer is stored even when logging is off, so that M can show the latest
// figures at any time.
void cFanConsole::SetVitals(const Vitals_s* pNewVitals) {
    pVitals = pNewVitals;
    if (!LoggingOn || pVitals == nullptr) return;
    const Vitals_s& V = *pVitals;
    // Only the current values are logged. Voltages arrive in millivolts and are shown in volts, so
    // 3300 prints as 3.300; dividing by 1000.0 and not 1000 keeps the fraction.
    std::printf("  %3d  %3d  %3d    %3d    %5.3f  %5.3f  %5.3f   %3d %3d %3d %5d   %3d %3d %3d %5d\n",
                V.CageSdi1.Temp.Cur, V.CageSdi2.Temp.Cur, V.CageMadi.Temp.Cur, V.FpgaTemp.Cur,
                V.CageSdi1.Mv.Cur / 1000.0, V.CageSdi2.Mv.Cur / 1000.0, V.CageMadi.Mv.Cur / 1000.0,
                V.FanLeft.TempInt.Cur, V.FanLeft.TempExt.Cur, V.FanLeft.Dcy.Cur, V.FanLeft.Rpm.Cur,
                V.FanRight.TempInt.Cur, V.FanRight.TempExt.Cur, V.FanRight.Dcy.Cur, V.FanRight.Rpm.Cur);
    // Makes each row appear at once, as no prompt follows to flush it.
    Flush();
}

bool cFanConsole::TakeAction(char Action) {
    bool Leave = false;
    switch (Action) {
        case 'A':
            FanSendAutomatic();
            std::printf("\n Auto temp control active. \n");
            break;
        case 'I':
        case 'D': {
            int Next = DcyPercent + (Action == 'I' ? DCY_STEP : -DCY_STEP);
            if (Next > 100) Next = 100;
            if (Next < 0) Next = 0;
            DcyPercent = static_cast<int8_t>(Next);
            FanSendDutyCycle(DcyPercent);
            std::printf("\n Fan duty cycle set to %d%%. \n", DcyPercent);
            break;
        }
        case 'M':
            PrintMinMax();
            break;
        case 'L':
            // The header goes out before logging is turned on, so it stands above the first row.
            PrintLogHeader();
            LoggingOn = true;
            break;
        case 'H':
            PrintLogHeader();
            break;
        case 'S':
            // The message depends on the old state, so it is chosen before the flag is cleared.
            std::printf(LoggingOn ? "\n Log stopped. \n" : "\n Log not running. \n");
            LoggingOn = false;
            break;
        case 'X':
            // Vitals can keep arriving after the menu is left; with logging still on, their rows
            // would print into whatever menu comes next.
            LoggingOn = false;
            Leave = true;
            break;
        default:
            CommonAction(Action);
            break;
    }
    if (Leave) return true;
    // While logging the log lines stay aligned: no prompt.
    if (LoggingOn)
        Flush();
    else
        Prompt();
    return false;
}
