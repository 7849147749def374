/*
 * Takes the analogue and digital reference levels from JSON and hands them to the FPGA mixer as a
 * pair. PreparseRefMessage feeds it from the web listener, while a preset's section enters
 * directly at ParseRefObject, so both go through the range checks in ReadRefLevels.
 */
#include "ParseRef.h"

#include <cstdio>
#include <string>

#include "Contracts/Wire.h"
#include "FpgaMixer.h"
#include "JsonParseUtils.h"
#include "ReaderUtils.h"

static zloop_t* pRefLoop = nullptr;
static zsock_t* pRefSub = nullptr;

bool ReadRefLevels(const json_t* pObject, int8_t* pAnalog, int8_t* pDigital) {
    json_t* pRef = JsonGetObject("ReferenceLevel", const_cast<json_t*>(pObject));
    if (pRef == nullptr || !json_is_object(pRef)) return true;
    json_int_t Analog = 0, Digital = 0;
    // Both keys are read and both ranges tested before the decision, so one message can report
    // several problems. Analog 4 with Digital -18 passes; Analog 9 with Digital -18 is refused as
    // a whole, and the outputs stay as the caller set them.
    bool Missing = JsonGetIntAndError("Analog", pRef, &Analog);
    Missing |= JsonGetIntAndError("Digital", pRef, &Digital);
    bool Bad = false;
    if (Analog < 0 || Analog > 8) {
        printf("JUTL_ERROR: Analog ref %lld is out of range.\n", static_cast<long long>(Analog));
        Bad = true;
    }
    if (Digital < -22 || Digital > -9) {
        printf("JUTL_ERROR: Digital ref %lld is out of range.\n", static_cast<long long>(Digital));
        Bad = true;
    }
    if (Bad || Missing) return true;
    *pAnalog = static_cast<int8_t>(Analog);
    *pDigital = static_cast<int8_t>(Digital);
    return false;
}

void ParseRefObject(const json_t* pObject) {
    int8_t Analog = 0, Digital = 0;
    if (ReadRefLevels(pObject, &Analog, &Digital)) return;
    cFpgaMixer::GetInstance()->SetRefLevel(Analog, Digital);
}

int PreparseRefMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    if (ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText)) return 0;
    // The subscription also lets longer topics through.
    if (Topic != Wire::WebServer::HwConfigurationTopic) return 0;
    // A topic without text gives a null root; json_decref accepts null, so the release below needs
    // no test.
    json_t* pRoot = HasText ? JsonConvertStringToObject(Text.c_str()) : nullptr;
    if (pRoot != nullptr) ParseRefObject(pRoot);
    json_decref(pRoot);
    return 0;
}

void ParseRefCreate(zloop_t* pLoop, const char* pAddress) {
    pRefLoop = pLoop;
    pRefSub = CreateTcpListener(pLoop, pAddress, Wire::Ports::Web.pText,
                                Wire::WebServer::HwConfigurationTopic, PreparseRefMessage);
}

void ParseRefCleanup() { DestroyListener(pRefLoop, &pRefSub); }
