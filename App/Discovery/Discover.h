#pragma once
// The discovery exchange: one beacon broadcast on UDP port 9999, then the
// answers until five waits in a row bring nothing.

#include <vector>

#include "BeaconRecords.h"

constexpr int EMPTY_WAITS_TO_END = 5;

// Own is this unit's record (already filled). Answers are listed for a
// discovery request only: records of exactly the answer size, with id 0,
// from any address but the own management address. With IncludeSelf the list
// starts with the own record marked self.
std::vector<netinfo_t> DiscoverExchange(const beacon_t& Beacon, unsigned TimeoutMs, bool IncludeSelf,
                                        netinfo_t* pOwn);
