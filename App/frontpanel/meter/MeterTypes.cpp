/*
 * Copies text into fixed fields, cut to a given length; pDest needs MaxChars + 1 bytes.
 */
#include "MeterTypes.h"

#include <cstring>

void CopyBounded(char* pDest, const char* pSrc, unsigned MaxChars) {
    if (pSrc == nullptr) {
        pDest[0] = '\0';
        return;
    }
    const size_t Length = strnlen(pSrc, MaxChars);
    memcpy(pDest, pSrc, Length);
    pDest[Length] = '\0';
}
