#pragma once

namespace platform {

// Starts the network for the whole program, once at start-up: 1 ready, 0 failed. The
// system's sockets need no start-up here, and no socket call can raise SIGPIPE (every send
// passes MSG_NOSIGNAL), so it always succeeds.
inline int NetStartup() { return 1; }

}  // namespace platform
