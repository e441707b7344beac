#pragma once

// Starts a child process the way the tests that run a program (or a test of their own
// executable) in a process of its own need it: the test's environment with some variables
// added or replaced, standard input from /dev/null, standard output and error into one file
// (or onto one descriptor: a pipe, a terminal), and the stop signals (SIGTERM, SIGINT, SIGHUP)
// and SIGPIPE at their default action, as a service manager or a terminal starts a program,
// whatever the test runner ignores.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A user and group the child takes before the program starts.
struct SpawnUser {
    uid_t uid;
    gid_t gid;
};

// argv[0] is the program's path. `environment` holds "NAME=value" entries, or "NAME" alone,
// which leaves NAME out of the child's environment; of two with one name the later counts. `output` is created or truncated. With `user`, the child drops its
// supplementary groups and takes that group and user first (the superuser may). The child's
// pid, or -1 with the system's reason in *error.
pid_t SpawnWithOutput(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::filesystem::path& output, std::string* error,
                      const SpawnUser* user = nullptr);
// The same with standard output and error on `output`, a descriptor of the caller's.
pid_t SpawnWithOutput(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, int output, std::string* error,
                      const SpawnUser* user = nullptr);

}  // namespace testsupport
