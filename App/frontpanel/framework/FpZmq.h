#pragma once
// ZeroMQ set-up shared by the listeners and publishers of the panels.

#include <QString>

namespace FpZmq {
// Keeps CZMQ away from SIGINT and SIGTERM (the Qt program owns them). Called
// before the first socket; safe to call again.
void Init();
// "tcp://%s:%s" in a 32-byte buffer: at most 31 characters are kept.
QByteArray Endpoint(const char* pAddress, const char* pPort);
}  // namespace FpZmq
