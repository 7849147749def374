#pragma once
// What the measuring state machines ask of the daemon's loop and of the
// clocking and routing state machine.

#include "ZmqUtils.h"

// The unit status as last published by the process monitor.
teSystemStatus GetUnitStatus();
// Where the status listener writes it.
teSystemStatus* UnitStatusVariable();
// The routing state machine is in normal operation: levels, phase and
// loudness samples can be trusted.
bool RoutingIsNormal();
