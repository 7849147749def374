/*
 * Stores the unit status, unknown until written through the returned pointer.
 */
#include "UnitState.h"

static teSystemStatus UnitStatus = SS_UNKNOWN;

teSystemStatus GetUnitStatus() { return UnitStatus; }

teSystemStatus* UnitStatusVariable() { return &UnitStatus; }
