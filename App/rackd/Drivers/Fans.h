#pragma once
// The unit's two fans: set-up with their profiles, the once-a-second poll,
// fixed duty cycle or automatic control for both.

#include "Fan.h"

// The profiles of the left and right fan, in that order.
extern const ControlProfile_s FanProfile[NUM_FANS];

// Waits for the fan controllers to settle, then finds and programs both.
void FanInit();
void FanUpdate();
void FanDelete();
void FanSetDutyCycle(uint8_t Percent);
void SetControlModeDefault();
// FAN_LEFT gives the left fan's data, anything else the right's; a fan that
// was never created shows the start values.
const FanData_s* FanGetData(Fans_e Fan);
