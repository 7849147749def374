#pragma once
// This unit's own description: management interface and addresses, name
// server, gateway, MAC, DHCP mode, firmware version, and the serial number
// and unit name the identity daemon publishes.

#include <Contracts/Wire.h>

#include "BeaconRecords.h"

constexpr const char* PROM_STAT_ENDPOINT = Wire::Identity::StatusEndpoint;
// Timer ticks of one second before the wait for "PromInfo" gives up.
constexpr int PROM_WAIT_TICKS = 11;

// Refills the record (networkinfo) and prints it.
void FillOwnRecord(netinfo_t* pRecord);
// Waits for "PromInfo" on the endpoint: fills serial, unit_name and model,
// or leaves them empty after the ticks run out. True on time-out.
bool WaitPromInfo(netinfo_t* pRecord, const char* pEndpoint = PROM_STAT_ENDPOINT,
                  int Ticks = PROM_WAIT_TICKS);
void PrintRecord(const netinfo_t& Record);
