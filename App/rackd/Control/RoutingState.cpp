/*
 * Reports normal routing by comparing the audio clock's current state.
 */
#include "RoutingState.h"

#include "AudioClock.h"
#include "UnitState.h"

bool RoutingIsNormal() { return cAudioClock::GetInstance()->ClockingRoutingState == CRS_NORMAL_OPERATION; }
