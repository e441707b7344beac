#pragma once

// Where the frequency databases and memory banks live.
//
// The data folder is $XDG_DATA_HOME/tolvane ($HOME/.local/share/tolvane when the variable is
// unset or not an absolute path). It holds the user's files: the memory banks, the user
// lists named by relative names, and station files the user supplies. Station files that
// the data folder lacks are read, read-only, from the share folder of the installed copy.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

struct DbPaths {
    std::filesystem::path dataFolder;   // empty when no home folder is known
    std::filesystem::path shareFolder;  // read-only station files
};

// The folders of this user and of this installation.
DbPaths DefaultDbPaths();

// Creates the data folder and its parents when missing. False when it cannot be made or
// is not a folder; *why (when given) then names the folder and the system's reason.
bool EnsureDataFolder(const DbPaths& paths, std::string* why = nullptr);

// A station file ("site.txt", "sked.txt"...): the data folder's copy when it exists (or
// cannot be looked at: a loop of links, a folder the user may not search), else the share
// folder's; empty when neither folder is known.
std::filesystem::path StationFile(const DbPaths& paths, std::string_view name);

// A user list named in the settings: a relative name is taken in the data folder, an
// absolute one as it stands. Nothing for an empty name.
std::optional<std::filesystem::path> UserListFile(const DbPaths& paths, std::string_view name);

}  // namespace ui
