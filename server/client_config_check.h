#pragma once

// The ranges a client's configuration must lie in before the server applies it. Each field
// checked here becomes an index, a divisor or a rate in the server's chain, where a value
// outside the settings record's range would read past a table or divide by zero. The
// frequencies are signed hertz in unsigned fields: the centre, as the receiver tunes it
// behind the server's down-converter (whose LO the hello tells the client), must lie within
// the receiver's tuning range, and the offset within half of the widest span.

#include <optional>
#include <string>

#include "engine/net/session_messages.h"

namespace server {

constexpr int kLowestClientUdpPort = 1024;
constexpr int kHighestCenterFreqHz = 40000000;
constexpr int kWidestOffsetHz = 1000000;  // half of 2000 kS/s

// The first field out of range, as "<name> <value>" for the log line; nothing when every
// checked field is in range. converterOffsetHz is the down-converter's LO (ConverterOffset,
// 0 without one). udpPort 0 passes: the client aborts the session with it.
std::optional<std::string> FindClientConfigFault(const session::ClientConfig& config,
                                                 int converterOffsetHz);

}  // namespace server
