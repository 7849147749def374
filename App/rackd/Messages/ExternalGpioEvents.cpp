// "GpiStatus" publisher, "GpoCommand" reader and their timers.
#include "ExternalGpioEvents.h"

#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Contracts/Wire.h"
#include "ExternalGpio.h"
#include "LoopTimers.h"
#include "UnitState.h"
#include "ZmqUtils.h"

static const char* const XGPI_STAT_ENDPOINT = Wire::HardwareManager::GpiStatusEndpoint;
static const char* const XGPO_CMD_ENDPOINT = Wire::HardwareManager::GpoCommandEndpoint;

// Stays null until ExternalGpioEventsAssign runs; the cleanup uses it to tell whether there is a
// loop to detach from.
static zloop_t* pGpioLoop = nullptr;
static zsock_t* pPubSocket = nullptr;
static zsock_t* pGpoSub = nullptr;
// The two state strings are made once and shared by both members of pjoGpi in each status, so
// sending allocates no new string values.
static json_t* pjClosed = nullptr;
static json_t* pjOpen = nullptr;
static json_t* pjoGpi = nullptr;
static int SendStatusTimer = -1;
static int ScanGpisTimer = -1;

// The timers are added before the sockets and JSON values exist. That order works because
// LoopTimerAdd only queues the handlers; they run from the loop, which is not turning during this
// call.
void ExternalGpioEventsAssign(zloop_t* pLoop) {
    UNIT_ASSERT(nullptr != pLoop);
    pGpioLoop = pLoop;
    // Runs every 100 ticks of 10 ms, for ever, so a subscriber that joins late learns the input
    // states within about a second even when nothing changes.
    SendStatusTimer = LoopTimerAdd(pLoop, 1000, 0, SendStatus, nullptr);
    UNIT_ASSERT(0 <= SendStatusTimer);
    // One tick is the shortest period LoopTimerAdd accepts.
    ScanGpisTimer = LoopTimerAdd(pLoop, 10, 0, ScanGpis, nullptr);
    UNIT_ASSERT(0 <= ScanGpisTimer);
    pjClosed = json_string("Closed");
    pjOpen = json_string("Open");
    pjoGpi = json_object();
    UNIT_ASSERT(nullptr != pjClosed && nullptr != pjOpen && nullptr != pjoGpi);
    static const tsTopic GpoTopics[] = {{Wire::HardwareManager::GpoCommandTopic}};
    pGpoSub = ZmqCreateListener(pLoop, XGPO_CMD_ENDPOINT, LCT_BIND, ParseGpoCmds, 1, GpoTopics, nullptr);
    UNIT_ASSERT(nullptr != pGpoSub);
    pPubSocket = ZmqCreatePublisher();
    UNIT_ASSERT(nullptr != pPubSocket);
    UNIT_ASSERT(0 <= zsock_bind(pPubSocket, "%s", XGPI_STAT_ENDPOINT));
}

void ExternalGpioEventsCleanup() {
    // The reader has to leave the loop before its socket is destroyed, or the loop would go on
    // polling a freed socket. Timer ids start at 0, so -1 is the mark for "not added".
    if (pGpioLoop != nullptr) {
        if (SendStatusTimer >= 0) LoopTimerEnd(pGpioLoop, SendStatusTimer);
        if (ScanGpisTimer >= 0) LoopTimerEnd(pGpioLoop, ScanGpisTimer);
        if (pGpoSub != nullptr) zloop_reader_end(pGpioLoop, pGpoSub);
    }
    SendStatusTimer = ScanGpisTimer = -1;
    // zsock_destroy and json_decref both accept null, so this also works after a partial setup or
    // a second call.
    zsock_destroy(&pGpoSub);
    zsock_destroy(&pPubSocket);
    json_decref(pjoGpi);
    json_decref(pjClosed);
    json_decref(pjOpen);
    pjoGpi = pjClosed = pjOpen = nullptr;
    pGpioLoop = nullptr;
}

void SendGpiStatus() {
    UNIT_ASSERT(nullptr != pjoGpi && nullptr != pPubSocket);
    RelayToSx_e Gpi1, Gpi2;
    GetGpiState(&Gpi1, &Gpi2);
    // json_object_set takes its own reference, which keeps pjClosed and pjOpen alive for the next
    // status, and it replaces the former value. Any state other than XGPI_CLOSED goes out as
    // "Open", for example {"xGpi1":"Closed","xGpi2":"Open"}.
    json_object_set(pjoGpi, "xGpi1", Gpi1 == XGPI_CLOSED ? pjClosed : pjOpen);
    json_object_set(pjoGpi, "xGpi2", Gpi2 == XGPI_CLOSED ? pjClosed : pjOpen);
    char* pText = json_dumps(pjoGpi, JSON_COMPACT);
    UNIT_ASSERT(nullptr != pText);
    // The topic is sent with the "more" flag, so both frames form one message; the text must not
    // follow when the topic frame failed.
    int Result = zstr_sendm(pPubSocket, Wire::HardwareManager::GpiStatusTopic);
    if (Result == 0) Result = zstr_send(pPubSocket, pText);
    // zstr_send copies the text, and json_dumps leaves the caller to free it.
    free(pText);
    UNIT_ASSERT(0 == Result);
}

int SendStatus(zloop_t*, int, void*) {
    if (GetUnitStatus() == SS_OK) SendGpiStatus();
    return 0;
}

int ScanGpis(zloop_t*, int, void*) {
    // The scan stands first in the condition so that it runs on each tick, even while the unit is
    // not SS_OK. A change found in that time is not sent here; SendStatus delivers the state once
    // the unit is operational.
    if (XGpioUpdate() && GetUnitStatus() == SS_OK) SendGpiStatus();
    return 0;
}

// A flood of one bad command is reported once; another bad command is
// reported again.
static bool FirstOfItsKind(const char* pWhat, const char* pText) {
    // One memory serves all callers in this file. The kind is part of the key, so the same text
    // refused for two different reasons counts as two reports.
    static OutsideText::cOncePerChange Report;
    return Report.ShouldReport(std::string(pWhat) + '\n' + OutsideText::Quote(pText));
}

// Takes one message of two frames, topic then JSON object, and sets the outputs it names. Bad
// input is dropped with a return of 0, because -1 would end the loop.
int ParseGpoCmds(zloop_t*, zsock_t* pSocket, void*) {
    zmsg_t* pMessage = zmsg_recv_nowait(pSocket);
    UNIT_ASSERT(nullptr != pMessage);
    char* pTopic = ZmqPopTopic(pMessage);
    char* pText = nullptr;
    json_t* pjRoot = nullptr;
    if (pTopic == nullptr || strcmp(pTopic, Wire::HardwareManager::GpoCommandTopic) != 0) {
        if (FirstOfItsKind("topic", pTopic)) {
            printf("XGPIO_ERR : Unknown Command String: %s\n", OutsideText::Quote(pTopic).c_str());
            fflush(stdout);
        }
        goto done;
    }
    pText = zmsg_popstr(pMessage);
    if (pText == nullptr) {
        if (FirstOfItsKind("no frame", nullptr))
            printf("XGPIO_ERR : GpoCommand without its command frame dropped.\n");
        goto done;
    }
    pjRoot = json_loads(pText, 0, nullptr);
    // json_is_object is false for null too, so text that is not JSON takes the same way out.
    if (!json_is_object(pjRoot)) {
        if (FirstOfItsKind("not an object", pText))
            printf("XGPIO_ERR : GpoCommand is not a JSON object, dropped.\n");
        goto done;
    }
    {
        // These live in their own block because C++ does not let the gotos above jump over
        // initialised variables. Error is never reset within a message: after one bad member no
        // later member is applied, while outputs already set keep their new state.
        XGPO_e Pin = INVALID_XGPO;
        RelayToSx_e State = XGP_UNKNOWN;
        bool Error = false;
        bool PinReported = false;
        bool StateReported = false;
        const char* pKey;
        json_t* pjValue;
        json_object_foreach(pjRoot, pKey, pjValue) {
            if (strcmp(pKey, "xGpo1") == 0) {
                Pin = XGPO1;
            } else if (strcmp(pKey, "xGpo2") == 0) {
                Pin = XGPO2;
            } else {
                // Reported once per message, however many members it has.
                if (Pin == INVALID_XGPO && !PinReported)
                    printf("XGPIO_ERR : \n Unknown pin:       %s (%s, %s)\n",
                           OutsideText::Quote(pKey).c_str(), "xGpo1", "xGpo2");
                PinReported = true;
                Error = true;
            }
            // Null for a value that is not a string. The text belongs to pjRoot, so it must not be
            // freed here or used after the json_decref below.
            const char* pValue = json_string_value(pjValue);
            bool ValidValue = true;
            if (pValue != nullptr && strcmp(pValue, "Open") == 0) {
                State = XGPO_OPEN;
            } else if (pValue != nullptr && strcmp(pValue, "Closed") == 0) {
                State = XGPO_CLOSED;
            } else {
                // A value that is not a string counts as an unknown state.
                if (State == XGP_UNKNOWN && !StateReported)
                    printf("XGPIO_ERR : \n Unknown pin state: %s (%s, %s) \n",
                           pValue != nullptr ? OutsideText::Quote(pValue).c_str() : "(not a string)", "Open",
                           "Closed");
                StateReported = true;
                Error = true;
                ValidValue = false;
            }
            if (ValidValue && !Error) SetGpoState(Pin, State);
        }
    }
// Each way out passes here; pointers not yet filled are null, which json_decref and free accept.
done:
    json_decref(pjRoot);
    free(pText);
    free(pTopic);
    zmsg_destroy(&pMessage);
    return 0;
}
