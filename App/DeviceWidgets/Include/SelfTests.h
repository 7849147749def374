#pragma once
// Built-in self-checks; each prints its report on standard output and
// returns true when something failed. The parts that change the network
// (addresses, DHCP client, ping) run only where the platform allows it
// (Platform::MayChangeNetwork); elsewhere they are refused with a line
// saying so.

bool TestDebouncer();
bool TestNetworkUtils();
bool SysRunTest();
// Runs pFunction under a heading indented by the nesting level and reports
// whether it returned ExpectedResult. Returns true when it did.
bool Test(bool ExpectedResult, bool (*pFunction)(), const char* pName);
