#include "ui/db/db_paths.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace ui {

namespace {

#ifndef TOLVANE_SHARE_FOLDER
#define TOLVANE_SHARE_FOLDER "/usr/local/share/tolvane"
#endif

fs::path DataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        return fs::path(home) / ".local" / "share";
    }
    return {};
}

}  // namespace

DbPaths DefaultDbPaths() {
    DbPaths paths;
    const fs::path home = DataHome();
    if (!home.empty()) paths.dataFolder = home / "tolvane";
    paths.shareFolder = TOLVANE_SHARE_FOLDER;
    return paths;
}

bool EnsureDataFolder(const DbPaths& paths, std::string* why) {
    if (paths.dataFolder.empty()) {
        if (why != nullptr) *why = "no data folder is known (HOME and XDG_DATA_HOME are unset)";
        return false;
    }
    std::error_code error;
    fs::create_directories(paths.dataFolder, error);
    std::error_code ignored;
    if (fs::is_directory(paths.dataFolder, ignored)) return true;
    if (why != nullptr) {
        if (!error) error = std::make_error_code(std::errc::not_a_directory);
        *why = "cannot make the folder " + paths.dataFolder.string() + ": " + error.message();
    }
    return false;
}

fs::path StationFile(const DbPaths& paths, std::string_view name) {
    std::error_code error;
    if (!paths.dataFolder.empty()) {
        fs::path own = paths.dataFolder / name;
        // Whatever stands under the name is the user's: a loop of links, a link to nothing or
        // a file that cannot be looked at is read, and so refused with its reason, never
        // passed over.
        std::error_code linkError;
        if (fs::exists(own, error) || fs::is_symlink(own, linkError) ||
            (error && error != std::errc::no_such_file_or_directory &&
             error != std::errc::not_a_directory)) {
            return own;
        }
    }
    // Never a name alone, which would be read from the current folder.
    if (paths.shareFolder.empty()) return {};
    return paths.shareFolder / name;
}

std::optional<fs::path> UserListFile(const DbPaths& paths, std::string_view name) {
    if (name.empty()) return std::nullopt;
    const fs::path given(name);
    if (given.is_absolute()) return given;
    if (paths.dataFolder.empty()) return std::nullopt;
    return paths.dataFolder / given;
}

}  // namespace ui
