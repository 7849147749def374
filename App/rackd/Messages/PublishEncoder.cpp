/*
 * Publishes the encoder's counts and switch states as one JSON object of four strings behind a
 * topic frame. Binding creates the socket and registers EncoderPublish with cEncoder, which then
 * supplies the values. The JSON object is kept between messages, filled and emptied for each one,
 * and released with the socket at cleanup.
 */
#include "PublishEncoder.h"

#include <Platform/UnitAssert.h>
#include <czmq.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>

#include "Contracts/Wire.h"
#include "Encoder.h"
#include "NetworkUtils.h"
#include "ZmqGuard.h"
#include "ZmqUtils.h"

static zsock_t* pEncoderPub = nullptr;
static json_t* pEncoderObject = nullptr;

const char* EncoderSwitchText(int32_t State) {
    static const char* const Texts[] = {"SwitchNoAction", "SwitchNoAction", "SwitchPressed",
                                        "SwitchHeld",     "SwitchReleased", "SwitchNoAction"};
    // The upper bound is inclusive, so the table needs an entry for ESS_NUM_STATES itself. State 2
    // gives "SwitchPressed"; -1 or a value past the bound gives "SwitchNoAction".
    return (State >= 0 && State <= ESS_NUM_STATES) ? Texts[State] : "SwitchNoAction";
}

bool EncoderPublishBind(const char* pEndpoint) {
    // An existing socket is reused, so a second bind adds an endpoint to the same publisher.
    if (pEncoderPub == nullptr) pEncoderPub = ZmqCreatePublisher();
    UNIT_ASSERT(((void*)0) != pEncoderPub);
    ZmqGuardInstall(pEncoderPub);
    // Registered before the bind, so the encoder keeps calling EncoderPublish even when the bind
    // fails.
    cEncoder::SetPublisher(EncoderPublish);
    int Result = zsock_bind(pEncoderPub, "%s", pEndpoint);
    if (Result < 0) {
        printf("%s:%u JSNHWM ERR: Bind failed for encoder socket %s with result %d.\n", "PublishEncoder.cpp",
               __LINE__, pEndpoint, Result);
        return true;
    }
    return false;
}

void EncoderPublishCreateSocket(const char* pLlip) {
    char Endpoint[TCP_SOCKET_STRING_SIZE + 16];
    CreateTcpSocketStringFromIpAndPort(Endpoint, pLlip ? pLlip : "", Wire::Ports::EncoderState.pText);
    EncoderPublishBind(Endpoint);
}

void EncoderPublishCleanup() {
    json_decref(pEncoderObject);
    // Null makes the next publish create a new object instead of using the released one.
    pEncoderObject = nullptr;
    zsock_destroy(&pEncoderPub);
}

void EncoderPublish(int32_t CountAbsolute, int32_t CountChange, int32_t SwitchAbsolute,
                    int32_t SwitchChange) {
    if (pEncoderPub == nullptr) return;
    if (pEncoderObject == nullptr) pEncoderObject = json_object();
    // Counts travel as decimal text; the longest, -2147483648, takes 12 bytes with its terminator.
    char Absolute[16], Change[16];
    snprintf(Absolute, sizeof(Absolute), "%d", CountAbsolute);
    snprintf(Change, sizeof(Change), "%d", CountChange);
    int Failed = pEncoderObject == nullptr;
    if (!Failed) {
        // json_object_set_new takes over the new string and fails on a null one, so a failed
        // json_string shows up in Failed as well.
        Failed |= json_object_set_new(pEncoderObject, "CountAbsolute", json_string(Absolute));
        Failed |= json_object_set_new(pEncoderObject, "CountChange", json_string(Change));
        Failed |= json_object_set_new(pEncoderObject, "SwitchAbsolute",
                                      json_string(EncoderSwitchText(SwitchAbsolute)));
        Failed |=
            json_object_set_new(pEncoderObject, "SwitchChange", json_string(EncoderSwitchText(SwitchChange)));
    }
    if (Failed) {
        printf("%s:%u JSNHWM ERR: Error creating json object in EncoderPublish().\n", "PublishEncoder.cpp",
               __LINE__);
        UNIT_ASSERT(!Failed);
    }
    char* pText = json_dumps(pEncoderObject, 0);
    if (pText == nullptr) {
        printf("%s:%u EncoderErr: Error creating encoder JSON string.\n", "PublishEncoder.cpp", __LINE__);
    } else {
        int Result = zstr_sendm(pEncoderPub, Wire::HardwareManager::EncoderStateTopic);
        // Skipped when the topic frame failed, so no payload is sent without its topic.
        if (Result == 0) Result = zstr_send(pEncoderPub, pText);
        if (Result != 0)
            printf("%s:%u EncoderErr: Error sending encoder information. Result: %d.\n", "PublishEncoder.cpp",
                   __LINE__, Result);
        free(pText);
    }
    // Drops the four members but keeps the object for the next message, also after a failed send.
    json_object_clear(pEncoderObject);
}
