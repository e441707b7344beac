#pragma once

// The ranges a client's configuration must lie in before the server applies it. Each field
// checked here becomes an index, a divisor or a rate in the server's chain, where a value
// outside the settings record's range would read past a table or divide by zero. The offset
// (signed hertz in an unsigned field) must lie within half of the widest span. The centre is
// never a reason to refuse: the receiver program sends its first configuration before it
// has applied the hello's down-converter LO, so its centre may lie anywhere, and the server
// clamps it into the receiver's tuning range as every retune is clamped.

#include <optional>
#include <string>

#include "engine/net/session_messages.h"

namespace server {

constexpr int kLowestClientUdpPort = 1024;
constexpr int kWidestOffsetHz = 1000000;  // half of 2000 kS/s

// The first field out of range, as "<name> <value>" for the log line; nothing when every
// checked field is in range. udpPort 0 passes: the client aborts the session with it.
std::optional<std::string> FindClientConfigFault(const session::ClientConfig& config);

}  // namespace server
