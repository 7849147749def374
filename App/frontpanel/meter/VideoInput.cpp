/*
 * Translates the server's input names into the panel's through a fixed table.
 */
#include "VideoInput.h"

#include <cstdio>
#include <cstring>

#include "ZmqQtPublisher.h"

// Every row needs its pJsonName, since the lookup hands it straight to strcmp.
const VideoInput_s VideoInput[VII_NUM_INPUTS] = {
    {"SDI SFP-1", "Sfp-1.Sdi.Sdi-1"},
    {"SDI SFP-2", "Sfp-2.Sdi.Sdi-1"},
    {"SMPTE-2022-6 SFP-1", "Sfp-1.Smpte2022"},
    {"SMPTE-2022-6 SFP-2", "Sfp-2.Smpte2022"},
    {"SMPTE-2110 SFP-1", "Sfp-1.Smpte2110"},
    {"SMPTE-2110 SFP-2", "Sfp-2.Smpte2110"},
    {"MADI Optical", "Madi.Optical"},
    {"MADI Coax", "Madi.Coax"},
    {"AES", "Aes"},
    {"Analog", "Analog"},
    {"AoIP", "Aoip"},
};

// The match is exact: "Sfp-1.Smpte2110" gives "SMPTE-2110 SFP-1". The result points at static text
// and must not be freed.
const char* GetUserNameFromJsonName(const char* pJsonName) {
    if (pJsonName != nullptr) {
        for (const VideoInput_s& Row : VideoInput) {
            if (strcmp(Row.pJsonName, pJsonName) == 0) return Row.pUserName;
        }
    }
    printf(BRX_ERROR "%s is not a valid web input type.\n", pJsonName ? pJsonName : "(null)");
    return nullptr;
}
