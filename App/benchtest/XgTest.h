#pragma once
// Loop-back test of the two external relays: with the test connector each
// relay output is wired to its input, so closing GPO 1 must read back as
// GPI 1 closed, and so on. One step per loop tick; each read-back is allowed
// one second.

#include <cstdint>

enum GpState_e : uint8_t {
    GP_UNKNOWN = 0,
    GP_CLOSED = 1,
    GP_OPEN = 2,
};

constexpr uint8_t XG_NUM_TESTS = 100;

// The relay inputs as last reported.
void XgTestSetGpiStates(GpState_e Gpi1, GpState_e Gpi2);
void XgTestGetGpiStates(GpState_e* pGpi1, GpState_e* pGpi2);

// The relay outputs as last sent (true: closed). Toggling sends both.
bool XgTestGpoClosed(int Gpo);
bool XgTestToggleGpo(int Gpo);

void XgTestInit();
void XgTestStart();
// One step; true when the test has finished.
bool XgTestUpdate();
// Prints the results and resets.
void XgTestStop();
uint8_t XgTestFailures();
uint8_t XgTestCount();
