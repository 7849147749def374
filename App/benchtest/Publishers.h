#pragma once
// What the console sends: commands to the hardware manager ("AesTerm" and
// "ASRC" on HwCmd), the relay outputs ("GpoCommand" on xGpoCmd), the fans
// ("FanCommand", bound on port 5603) and, posing as the web/API server on
// port 9987, the speaker settings ("Speakers") and the stop ("ServiceStop").

#include <czmq.h>
#include <jansson.h>

#include <string>

#include "LatestPub.h"

extern const char* const HWM_CMD_ENDPOINT;
extern const char* const XGPO_CMD_ENDPOINT;

// Message texts, compact JSON with members in the order given.
std::string AesTermText(const bool TermOn[4]);
std::string GpoCommandText(bool Gpo1Closed, bool Gpo2Closed);
// Automatic control, or the duty cycle in percent.
std::string FanCommandText(bool Automatic, int DutyPercent);
std::string StopText();

// Hardware-manager commands (on a publisher connected to HWM_CMD_ENDPOINT);
// a failed send ends the process.
void SendAesTerm(cLatestPub* pHwmCmdPub, const bool TermOn[4]);
void SendAsrc(cLatestPub* pHwmCmdPub, bool Bypass);

// Relay outputs: connected to the endpoint, the latest command repeated to a
// subscriber that joins (from the loop once attached). Failures end the process.
void JpgInitSocket(const char* pEndpoint = XGPO_CMD_ENDPOINT);
void JpgAttach(zloop_t* pLoop);
void JpgSendCommand(bool Gpo1Closed, bool Gpo2Closed);
void JpgCleanup();

// Fans: a PUB bound on eth0's address, port 5603 (or on the endpoint).
void FanPubInitSocket(const char* pEth0Address);
void FanPubInitEndpoint(const char* pEndpoint);
void FanSendAutomatic();
void FanSendDutyCycle(int DutyPercent);
void FanPubCleanup();

// The web/API server's port. Bound on demand: the amplifier menu binds it
// after stopping the web process, "T" tries when nothing bound it yet. Each
// time a subscriber joins, the latest value of every speaker setting goes out
// again, so a reader that connects after a setting was sent (the daemon
// reconnecting to the new owner of the port) still gets it.
// Tries: binds attempted, 100 ms apart.
bool JsonPublishWebInit(const char* pEth0Address, int Tries = 1);
bool JsonPublishWebBind(const char* pEndpoint, int Tries = 1);
bool JsonPublishWebIsBound();
void JsonPublishWebAttach(zloop_t* pLoop);
// One "Speakers" message holding only this member (the value is taken).
void JsonPublishSpeaker(const char* pMember, json_t* pValue);
void JsonPublishStop();
void JsonPublishWebCleanup();
