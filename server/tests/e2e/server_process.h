#pragma once

// The server program of this build tree as a child process for the end-to-end tests
// (testsupport/server_process.h).

#include <filesystem>
#include <utility>

#include "testsupport/server_process.h"

namespace e2e {

using testsupport::ServerSettings;

// The server program to start: the one built beside these tests.
inline std::filesystem::path ServerProgramPath() { return TOLVANE_SERVER_PROGRAM; }

class ServerProcess : public testsupport::ServerProcess {
public:
    explicit ServerProcess(ServerSettings settings)
        : testsupport::ServerProcess(std::move(settings), ServerProgramPath()) {}
};

}  // namespace e2e
