#pragma once

// The shapes a program's settings file takes in the tests that run both programs, one row a
// shape, with what the program must make of it: read it, or refuse it naming it and why, and
// either save over it at its exit or leave it as it is and end with status 1.

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace testsupport {

struct SettingsFileShape {
    const char* name;
    // Puts the shape under `file`, whose folder exists; `text` is what the regular file in it
    // holds, where there is one. Links lead into ManagedFolder(file).
    void (*make)(const std::filesystem::path& file, const std::string& text);
    // Done to the file once the program has started; null for a shape made before.
    void (*whileRunning)(const std::filesystem::path& file);
    // Why the program does not save over the file, naming it (the program's reason may go on
    // after it); empty for a file read at the start and saved at the exit.
    std::string (*why)(const std::filesystem::path& file);
    // The start refuses the file, with the same reason, and runs on the defaults.
    bool refusedAtStart;
};

std::span<const SettingsFileShape> SettingsFileShapes();

// A value as its owner may write it in the file by hand, what a program reads of it, and what
// a save writes back, which reads back as the same value: a backslash that starts none of the
// store's escapes ("\\", "\n", "\r", "\t", "\xHH") is the value's own, and the blanks around
// a value are not (platform/profile_store.h).
struct HandWrittenValue {
    const char* what;
    std::string written;  // the line after the value's name, without its line end
    std::string read;
    std::string saved;  // the line after "<name>="
};

std::span<const HandWrittenValue> HandWrittenValues();

// A settings file as its owner may write it by hand: the line `header`, then under names[k]
// row first + k of HandWrittenValues for each of the first `count` names, then a line that
// gives no value ("a note without an equals sign").
std::string HandWrittenSettings(std::string_view header, std::span<const char* const> names,
                                std::size_t first, std::size_t count);
// Expects the text a save wrote of that file to hold each of those values as the table says
// a save writes it, and the line that gives no value as it was written.
void ExpectHandWrittenSettingsSaved(const std::string& saved, std::span<const char* const> names,
                                    std::size_t first, std::size_t count);

// The folder beside the settings file's folder that its links lead into, as a tool that
// keeps a user's files in a folder of its own links them, and the file they end at.
std::filesystem::path ManagedFolder(const std::filesystem::path& file);
std::filesystem::path LinkedFile(const std::filesystem::path& file);

// What each entry under the folder is, by its path: "link to <target>", "file: <bytes>" (a
// large file's size and hash), or the kind of anything else; for a check that a file refused
// is left as it was.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

}  // namespace testsupport
