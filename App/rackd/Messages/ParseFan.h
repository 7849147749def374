#pragma once
// "FanCommand" on port 5603: a fixed duty cycle for both fans, or back to
// automatic control.

#include <czmq.h>
#include <jansson.h>

enum FanCommandKind_e {
    FCK_NONE = 0,        // nothing to do (no known member, or refused)
    FCK_AUTO_TEMP = 1,   // both fans back to their profiles
    FCK_DUTY_CYCLE = 2,  // both fans at DutyCycle percent
};

struct FanCommand_s {
    FanCommandKind_e Kind;
    uint8_t DutyCycle;
};

// Reads one command object. A duty cycle outside 0..100 is reported and
// refused, never narrowed; one that is not a whole number counts as 0. pObject may be null (not JSON).
FanCommand_s FanCommandFromJson(json_t* pObject);
// Decodes and applies one message text.
void ParseFanCommand(const char* pText);

void ParseFanCreate(zloop_t* pLoop, const char* pAddress);
void ParseFanDestroy();
int PreparseFanMessage(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
