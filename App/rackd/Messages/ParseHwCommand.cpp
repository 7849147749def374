// Hardware commands of the factory console: AES input terminations and
// ASRC bypass.
#include "ParseHwCommand.h"

#include <Platform/OutsideText.h>
#include <Platform/UnitAssert.h>
#include <jansson.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AesClient.h"
#include "Asrc.h"
#include "Contracts/Wire.h"
#include "JsonParseUtils.h"
#include "RackdTypes.h"
#include "ZmqUtils.h"

static zsock_t* pHwCmdSub = nullptr;
static zloop_t* pHwCmdLoop = nullptr;

// Binds the endpoint, so the senders of the commands connect to it. Both topics arrive on this one
// socket, and HwmCommandCallback tells them apart.
void JsonParseHwCommandCreate(zloop_t* pLoop) {
    static const tsTopic HwTopics[] = {{Wire::HardwareManager::AesTerminationTopic},
                                       {Wire::HardwareManager::AsrcTopic}};
    pHwCmdLoop = pLoop;
    pHwCmdSub = ZmqCreateListener(pLoop, Wire::HardwareManager::CommandEndpoint, LCT_BIND, HwmCommandCallback,
                                  2, HwTopics, nullptr);
    UNIT_ASSERT(nullptr != pHwCmdSub);
}

void JsonParseHwCommandDestroy() {
    // The loop has to let go of the reader before the socket is destroyed, or it would poll a
    // freed socket.
    if (pHwCmdLoop != nullptr && pHwCmdSub != nullptr) zloop_reader_end(pHwCmdLoop, pHwCmdSub);
    zsock_destroy(&pHwCmdSub);
    pHwCmdLoop = nullptr;
}

// A flood of one bad command is reported once; another bad command is
// reported again.
static bool FirstOfItsKind(const char* pWhat, const char* pText) {
    // The key joins the kind of fault and the quoted text, so the same text refused for another
    // reason is reported as well.
    static OutsideText::cOncePerChange Report;
    return Report.ShouldReport(std::string(pWhat) + '\n' + OutsideText::Quote(pText));
}

// Applies each "AesTerm" member as it is read. One message may set several receivers; a bad value
// is skipped without stopping the rest.
static void ParseAesTerm(const char* pText) {
    json_t* pjRoot = JsonConvertStringToObject(pText);
    if (!json_is_object(pjRoot)) {
        if (FirstOfItsKind("not an object", pText))
            printf("%s:%u JSNHWM ERR: AesTerm is not a JSON object, dropped.\n", HWM_SOURCE, __LINE__);
        json_decref(pjRoot);
        return;
    }
    for (uint8_t n = 0; n < NUM_AES_RECEIVERS; n++) {
        char Key[16];
        // Receiver 0 is read from "AesTerm0". The 7 letters, at most 3 digits of a uint8_t and the
        // end mark need 11 bytes, which fit the 16.
        snprintf(Key, sizeof(Key), "AesTerm%u", n);
        const char* pValue = JsonGetString(Key, pjRoot);
        // A receiver the message does not name keeps its termination.
        if (pValue == nullptr) continue;
        if (strcmp(pValue, "On") == 0)
            SetAesTermOn(n, true);
        else if (strcmp(pValue, "Off") == 0)
            SetAesTermOn(n, false);
        else if (FirstOfItsKind("AES term value", pValue)) {
            printf("%s:%u JSNHWM ERR: Unrecognized value for AES term: %s\n", HWM_SOURCE, __LINE__,
                   OutsideText::Quote(pValue).c_str());
            fflush(stdout);
        }
    }
    json_decref(pjRoot);
}

// Takes the topic and the text from one message and picks the action. The order of the tests
// matters: a missing topic, an unknown topic and a missing text are ruled out first, so the later
// branches can compare and print both strings without a null test.
int HwmCommandCallback(zloop_t*, zsock_t* pSocket, void*) {
    zmsg_t* pMessage = zmsg_recv_nowait(pSocket);
    UNIT_ASSERT(nullptr != pMessage);
    char* pTopic = ZmqPopTopic(pMessage);
    // Null when the message has no second frame. The topic must be popped before this, since each
    // pop takes the front frame.
    char* pText = zmsg_popstr(pMessage);
    if (pTopic == nullptr) {
        if (FirstOfItsKind("no topic", nullptr))
            printf("%s:%u JSNHWM ERR: Hardware command without a topic dropped.\n", HWM_SOURCE, __LINE__);
    } else if (strcmp(pTopic, Wire::HardwareManager::AesTerminationTopic) != 0 &&
               strcmp(pTopic, Wire::HardwareManager::AsrcTopic) != 0) {
        if (FirstOfItsKind("topic", pTopic))
            printf("%s:%u JSNHWM ERR: Unrecognized topic received: %s\n", HWM_SOURCE, __LINE__,
                   OutsideText::Quote(pTopic).c_str());
    } else if (pText == nullptr) {
        if (FirstOfItsKind("no frame", pTopic))
            printf("%s:%u JSNHWM ERR: %s without its command frame dropped.\n", HWM_SOURCE, __LINE__, pTopic);
    } else if (strcmp(pTopic, Wire::HardwareManager::AesTerminationTopic) == 0) {
        ParseAesTerm(pText);
    } else if (strcmp(pText, "True") == 0) {
        // Only the ASRC topic gets this far. Its text is a bare word, not JSON, and must match
        // exactly: "true" is reported as unrecognised.
        cAsrc::GetInstance()->SetBypassMode(true);
    } else if (strcmp(pText, "False") == 0) {
        cAsrc::GetInstance()->SetBypassMode(false);
    } else if (FirstOfItsKind("ASRC command", pText)) {
        printf("%s:%u JSNHWM ERR: Unrecognized ASRC command received: %s\n", HWM_SOURCE, __LINE__,
               OutsideText::Quote(pText).c_str());
    }
    // Both strings were handed over by the pops and are freed here on every path; free accepts
    // null.
    free(pText);
    free(pTopic);
    zmsg_destroy(&pMessage);
    return 0;
}
