/*
 * Receives fan commands and applies them to the fan control. Decoding is kept apart from acting:
 * FanCommandFromJson only turns an object into a FanCommand_s, and ParseFanCommand carries it out.
 * A refused command comes back as FCK_NONE and leaves the fans as they are.
 */
#include "ParseFan.h"

#include <Platform/UnitAssert.h>

#include <cstdio>
#include <string>

#include "Contracts/Wire.h"
#include "Fans.h"
#include "JsonParseUtils.h"
#include "ReaderUtils.h"

static zloop_t* pFanLoop = nullptr;
static zsock_t* pFanSub = nullptr;

// Borrows pObject; the caller still has to release it.
FanCommand_s FanCommandFromJson(json_t* pObject) {
    FanCommand_s Command = {FCK_NONE, 0};
    if (pObject == nullptr || !json_is_object(pObject)) return Command;
    const json_t* pAuto = json_object_get(pObject, "AutoTemp");
    // A true "AutoTemp" wins over a "DutyCycle" in the same object. Any other value of it is
    // passed over and "DutyCycle" decides.
    if (json_is_true(pAuto)) {
        Command.Kind = FCK_AUTO_TEMP;
        return Command;
    }
    const json_t* pDuty = json_object_get(pObject, "DutyCycle");
    if (pDuty == nullptr) return Command;
    // A member that is not a whole number counts as 0, as every integer member does.
    const json_int_t Duty = json_integer_value(pDuty);
    // Tested at full width, before the cast to uint8_t would turn 256 into 0.
    if (Duty < 0 || Duty > 100) {
        printf("FAN WARN  : Fan command duty cycle %lld is out of range (0 to 100).\n",
               static_cast<long long>(Duty));
        return Command;
    }
    Command.Kind = FCK_DUTY_CYCLE;
    Command.DutyCycle = static_cast<uint8_t>(Duty);
    return Command;
}

void ParseFanCommand(const char* pText) {
    json_t* pRoot = pText != nullptr ? JsonConvertStringToObject(pText) : nullptr;
    const FanCommand_s Command = FanCommandFromJson(pRoot);
    // Command holds plain copies, so the object can be released before the command is carried out.
    json_decref(pRoot);
    if (Command.Kind == FCK_AUTO_TEMP) SetControlModeDefault();
    if (Command.Kind == FCK_DUTY_CYCLE) FanSetDutyCycle(Command.DutyCycle);
}

int PreparseFanMessage(zloop_t*, zsock_t* pSocket, void*) {
    std::string Topic, Text;
    bool HasText = false;
    // The loop wakes this reader only for a waiting message.
    const bool NoMessage = ReceiveTopicAndText(pSocket, &Topic, &Text, &HasText);
    UNIT_ASSERT(!NoMessage);
    if (HasText) ParseFanCommand(Text.c_str());
    return 0;
}

void ParseFanCreate(zloop_t* pLoop, const char* pAddress) {
    pFanLoop = pLoop;
    pFanSub = CreateTcpListener(pLoop, pAddress, Wire::Ports::FanControl.pText,
                                Wire::HardwareManager::FanCommandTopic, PreparseFanMessage);
}

void ParseFanDestroy() { DestroyListener(pFanLoop, &pFanSub); }
