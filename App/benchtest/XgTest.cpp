/*
 * Drives two relay outputs through alternating patterns and checks that the reported inputs
 * follow. The state is file-wide: inputs arrive through XgTestSetGpiStates, while XgTestUpdate
 * does at most one step per call and so does not block while it waits. A round runs steps 1 to 6
 * and counts two tests, one per relay; after 50 rounds step 7 opens both relays and step 8 reports
 * the end. Step 8 then holds until TestStep is reset, which XgTestInit, XgTestStart and XgTestStop
 * do.
 */
#include "XgTest.h"

#include <cstdio>

#include "Publishers.h"
#include "Timer.h"

static GpState_e Gpi1State = GP_UNKNOWN;
static GpState_e Gpi2State = GP_UNKNOWN;
static bool Gpo1Closed = false;
static bool Gpo2Closed = false;
static uint8_t TestStep = 0;
static uint8_t TestCount = 0;
static uint8_t FailureCount = 0;
// Made on first use: the clock is not there before main().
static cTimer& TestTimerRef() {
    static cTimer Timer(1000);
    return Timer;
}
#define TestTimer TestTimerRef()

void XgTestSetGpiStates(GpState_e Gpi1, GpState_e Gpi2) {
    Gpi1State = Gpi1;
    Gpi2State = Gpi2;
}

void XgTestGetGpiStates(GpState_e* pGpi1, GpState_e* pGpi2) {
    *pGpi1 = Gpi1State;
    *pGpi2 = Gpi2State;
}

bool XgTestGpoClosed(int Gpo) { return Gpo == 1 ? Gpo1Closed : Gpo2Closed; }

static void SetGpos(bool Closed1, bool Closed2) {
    Gpo1Closed = Closed1;
    Gpo2Closed = Closed2;
    JpgSendCommand(Gpo1Closed, Gpo2Closed);
}

bool XgTestToggleGpo(int Gpo) {
    // A number other than 1 means relay 2, as in XgTestGpoClosed. The other relay's last value
    // goes along because one command carries both.
    if (Gpo == 1)
        SetGpos(!Gpo1Closed, Gpo2Closed);
    else
        SetGpos(Gpo1Closed, !Gpo2Closed);
    return XgTestGpoClosed(Gpo);
}

void XgTestInit() {
    TestStep = 0;
    TestCount = 0;
    FailureCount = 0;
    TestTimer.ClearTimer();
    TestTimer.SetTimeout(1000);
}

void XgTestStart() {
    XgTestInit();
    SetGpos(false, false);
}

uint8_t XgTestFailures() { return FailureCount; }

uint8_t XgTestCount() { return TestCount; }

// Waits for the read-back of one relay setting; true when the step is over.
static bool ReadBack(GpState_e Want1, GpState_e Want2) {
    // The time-out is looked at first, so a match seen only after it still counts as a failure.
    // GP_UNKNOWN equals neither wanted state and keeps the step waiting.
    if (TestTimer.HasTimedOut()) {
        FailureCount++;
        return true;
    }
    return Gpi1State == Want1 && Gpi2State == Want2;
}

bool XgTestUpdate() {
    switch (TestStep) {
        case 0:
            TestCount = 0;
            FailureCount = 0;
            Gpo1Closed = Gpo2Closed = false;
            TestTimer.Stop();
            std::printf("\n XGpio Test starting.  Press X and enter to abort.\n");
            std::fflush(stdout);
            TestStep = 1;
            break;
        case 1:
            if (TestCount % 10 == 0) {
                std::printf(" Test %3d out of %3d\n", TestCount + 1, XG_NUM_TESTS);
                std::fflush(stdout);
            }
            TestCount++;
            SetGpos(true, false);
            TestTimer.Restart(1000);
            TestStep = 2;
            break;
        case 2:
            if (ReadBack(GP_CLOSED, GP_OPEN)) TestStep = 3;
            break;
        case 3:
            TestTimer.Stop();
            TestStep = 4;
            break;
        case 4:
            TestCount++;
            SetGpos(false, true);
            TestTimer.Restart(1000);
            TestStep = 5;
            break;
        case 5:
            if (ReadBack(GP_OPEN, GP_CLOSED)) TestStep = 6;
            break;
        case 6:
            TestTimer.Stop();
            // TestCount is even here: 98 starts another round, 100 goes on to step 7.
            TestStep = TestCount < XG_NUM_TESTS ? 1 : 7;
            break;
        case 7:
            SetGpos(false, false);
            TestStep = 8;
            break;
        default:
            return true;
    }
    return false;
}

void XgTestStop() {
    std::printf("\n GPO Test Results:\n");
    std::printf(" - %3d failures out of %3d tests.\n", FailureCount, TestCount);
    std::fflush(stdout);
    // Clears the counts, so it has to follow the printing; it also opens the relays when a run was
    // cut short.
    XgTestStart();
}
