/*
 * Turns off CZMQ's signal handling once per process and formats TCP endpoints.
 */
#include "FpZmq.h"

#include <czmq.h>

#include <cstdio>

namespace FpZmq {

void Init() {
    static bool bDone = false;
    if (bDone) return;
    bDone = true;
    zsys_handler_set(nullptr);
}

QByteArray Endpoint(const char* pAddress, const char* pPort) {
    // The longest dotted address with a five-digit port takes 27 characters.
    char Buf[32];
    std::snprintf(Buf, sizeof(Buf), "tcp://%s:%s", pAddress != nullptr ? pAddress : "",
                  pPort != nullptr ? pPort : "");
    return QByteArray(Buf);
}

}  // namespace FpZmq
