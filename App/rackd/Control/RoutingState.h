#pragma once
// The routing state machine is in normal operation: levels, phase and
// loudness samples can be trusted.

bool RoutingIsNormal();
