/*
 * Turns the EEPROM image into a JSON text with serial number and unit name, and applies rename
 * commands to that image. Both directions depend on ImageRead: without a known image the text
 * carries fixed placeholder values, and a rename is dropped. A rename changes the RAM image first;
 * SaveImage then brings the part into line with it.
 */
#include "PromInfo.h"

#include <Contracts/Wire.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "JsonParseUtils.h"

namespace {
const char* const SET_PROM_TOPIC = Wire::Identity::SetTopic;
const char UNIT_NAME_KEY[] = "Unit Name";
const char SERIAL_KEY[] = "Serial Number";
}  // namespace

char* PromInfoBuildText(cProm* pPromDev) {
    json_t* pObj = json_object();
    if (pObj == nullptr) return nullptr;
    int Failed = 0;
    if (pPromDev != nullptr && pPromDev->ImageRead) {
        char Serial[PROM_SN_SIZE + 1];
        char Name[PROM_UNIT_NAME_SIZE + 1];
        pPromDev->GetSerialNumber(Serial);
        pPromDev->GetUnitName(Name);
        // json_string refuses text that is not UTF-8 (a blank or garbled part).
        Failed |= json_object_set_new(pObj, SERIAL_KEY, json_string(Serial));
        Failed |= json_object_set_new(pObj, UNIT_NAME_KEY, json_string(Name));
    } else {
        Failed |= json_object_set_new(pObj, SERIAL_KEY, json_string("INVLD"));
        Failed |= json_object_set_new(pObj, UNIT_NAME_KEY, json_string("EEPROM Invalid"));
    }
    char* pText = nullptr;
    // json_object_set_new answers -1 for a null value, so one refused string is enough to leave
    // pText null.
    if (Failed != 0) {
        std::printf("EEPROM ERR: Creating eeprom information.\n");
    } else {
        pText = json_dumps(pObj, 0);
    }
    // The object owns both strings, so this one release frees them; the dumped text is a separate
    // allocation.
    json_decref(pObj);
    return pText;
}

// With MaxBytes 15 and fourteen ASCII characters before a two-byte one, pText[15] is a
// continuation byte, so the cut moves back to 14.
size_t Utf8PrefixLength(const char* pText, size_t MaxBytes) {
    size_t Len = std::strlen(pText);
    if (Len <= MaxBytes) return Len;
    size_t Cut = MaxBytes;
    // Back off over continuation bytes to the start of the cut character.
    while (Cut > 0 && (static_cast<unsigned char>(pText[Cut]) & 0xC0) == 0x80) --Cut;
    return Cut;
}

bool PromHandleCommand(cProm* pPromDev, const char* pTopic, const char* pText) {
    if (pPromDev == nullptr || pTopic == nullptr || pText == nullptr) return false;
    if (std::strcmp(pTopic, SET_PROM_TOPIC) != 0) return false;
    json_t* pRoot = JsonConvertStringToObject(pText);
    if (pRoot == nullptr) {
        std::printf("EEPROM ERR: \"Set Prom\" is not JSON; dropped.\n");
        return false;
    }
    bool Wrote = false;
    const char* pName = JsonGetString(UNIT_NAME_KEY, pRoot);
    if (pName == nullptr) {
        std::printf("EEPROM ERR: \"Set Prom\" without a \"Unit Name\"; dropped.\n");
    } else if (!pPromDev->ImageRead) {
        // Writing now would put an unknown image over the part.
        std::printf("EEPROM ERR: EEPROM not read; \"Set Prom\" dropped.\n");
    } else {
        char Wanted[PROM_UNIT_NAME_SIZE + 1] = {};
        // At most 15 bytes go into 17 zeroed ones, so Wanted stays terminated.
        std::memcpy(Wanted, pName, Utf8PrefixLength(pName, PROM_UNIT_NAME_MAX));
        char Stored[PROM_UNIT_NAME_SIZE + 1];
        pPromDev->GetUnitName(Stored);
        if (std::strcmp(Wanted, Stored) != 0) pPromDev->SetUnitName(Wanted);
        // Tested apart from the comparison, so a change still waiting from earlier is written even
        // when this name matches the image.
        if (pPromDev->WriteNeeded) {
            if (pPromDev->SaveImage()) std::printf("EEPROM ERR: Writing the unit name failed.\n");
            Wrote = true;
        }
    }
    json_decref(pRoot);
    return Wrote;
}
