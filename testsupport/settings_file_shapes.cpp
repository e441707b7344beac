/*
 * Holds the tables behind SettingsFileShapes and HandWrittenValues, and helpers that build and
 * check settings text from them. Each shape row's make lambda puts one kind of file at the given
 * path, some through links into ManagedFolder. None of the lambdas capture anything, so they
 * convert to the plain function pointers the struct holds. HandWrittenSettings and
 * ExpectHandWrittenSettingsSaved index the same rows from `first`, so a test passes the same
 * names, first and count to both. FolderContents records a folder tree so a test can compare it
 * before and after a run.
 */
#include "testsupport/settings_file_shapes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
    // Binary mode writes the bytes as given, CR included, without line-end translation. The
    // temporary stream closes at the end of the statement.
    std::ofstream(file, std::ios::binary) << text;
}

// The size of a file that a start reads but that no save may write again: 199 bytes under
// 1 MiB, fewer than either program's own values take.
constexpr std::size_t kNearlyTooLarge = 1'048'377;

const SettingsFileShape kShapes[] = {
    {"a file the program may not read",
     [](const fs::path& file, const std::string& text) {
         // As superuser the file keeps only owner read and write; otherwise every permission bit
         // is removed.
         Write(file, text);
         // The superuser's test runs the program as another user; an ordinary user's test
         // keeps the file from itself.
         fs::permissions(file, geteuid() == 0 ? fs::perms::owner_read | fs::perms::owner_write
                                              : fs::perms::none);
     },
     nullptr,
     [](const fs::path& file) { return file.string() + " cannot be read (Permission denied)"; },
     true},
    {"a loop of links",
     [](const fs::path& file, const std::string&) {
         // The file links to loop.ini beside it, and loop.ini links back to the file's name. Both
         // targets are relative to the same folder, so resolving either never reaches a file.
         fs::create_symlink("loop.ini", file);
         fs::create_symlink(file.filename(), file.parent_path() / "loop.ini");
     },
     nullptr,
     [](const fs::path& file) {
         return file.string() + " cannot be read (Too many levels of symbolic links)";
     },
     true},
    {"a link to nothing",
     [](const fs::path& file, const std::string&) {
         fs::create_directories(ManagedFolder(file));
         // The relative target is resolved from the file's folder, so ../managed lands in
         // ManagedFolder(file); that folder is made but the file in it is not.
         fs::create_symlink(fs::path("..") / "managed" / file.filename(), file);
     },
     nullptr,
     [](const fs::path& file) {
         return file.string() + " is a link to " +
                (file.parent_path() / ".." / "managed" / file.filename()).string() +
                ", which does not exist";
     },
     true},
    // A relative link to an absolute one: each is followed from where it is.
    {"a chain of links",
     [](const fs::path& file, const std::string& text) {
         fs::create_directories(ManagedFolder(file));
         Write(LinkedFile(file), text);
         // link.ini holds LinkedFile's absolute path, while the settings file holds a relative
         // path to link.ini, so reading it follows two links to the text.
         fs::create_symlink(LinkedFile(file), ManagedFolder(file) / "link.ini");
         fs::create_symlink(fs::path("..") / "managed" / "link.ini", file);
     },
     nullptr, [](const fs::path&) { return std::string(); }, false},
    {"a file that a save would make larger than a start reads",
     [](const fs::path& file, const std::string& text) {
         std::string whole = text + "\n[Big]\nValue=";
         // Padding with 'x' to one byte short, then adding the newline, makes the file exactly
         // kNearlyTooLarge bytes; this relies on text plus the section header being shorter than
         // that.
         whole.resize(kNearlyTooLarge - 1, 'x');
         Write(file, whole + "\n");
     },
     nullptr, [](const fs::path& file) { return file.string() + " would take "; }, false},
    {"a file swapped for a folder while the program runs",
     [](const fs::path& file, const std::string& text) { Write(file, text); },
     [](const fs::path& file) {
         // After the program has started, the file is replaced by an empty folder of the same
         // name, so the save at exit meets a folder.
         fs::remove(file);
         fs::create_directory(file);
     },
     [](const fs::path& file) { return file.string() + " is not a regular file (a folder)"; },
     false},
};

// Rows read as: what, text after the name, value read, value saved. For example, "=a\\\\b" is
// =a\\b in the file, read as a\b and saved back as a\\b.
const HandWrittenValue kHandWritten[] = {
    {"a backslash before a capital that starts no escape", "=Ham\\Radio", "Ham\\Radio",
     "Ham\\\\Radio"},
    {"a backslash before a small letter that starts no escape", "=se\\cret1", "se\\cret1",
     "se\\\\cret1"},
    {"an escaped backslash", "=a\\\\b", "a\\b", "a\\\\b"},
    {"the escapes of a line end, a CR and a tab", "=1\\n2\\r3\\t4", "1\n2\r3\t4",
     "1\\n2\\r3\\t4"},
    {"a byte in hexadecimal, then one cut short", "=\\x41\\x4", "A\\x4", "A\\\\x4"},
    {"a \\x without hexadecimal digits", "=\\xZ1 \\x", "\\xZ1 \\x", "\\\\xZ1 \\\\x"},
    {"a backslash at the end", "=end\\", "end\\", "end\\\\"},
    {"an escaped backslash, then one at the end", "=\\\\\\", "\\\\", "\\\\\\\\"},
    {"a backslash before a digit, a space and punctuation", "=C:\\9\\ \\;\\#\\=\\[\\]\\\"",
     "C:\\9\\ \\;\\#\\=\\[\\]\\\"", "C:\\\\9\\\\ \\\\;\\\\#\\\\=\\\\[\\\\]\\\\\""},
    {"a backslash before a byte above 127", "=\\\xC3\xA9t\xC3\xA9", "\\\xC3\xA9t\xC3\xA9",
     "\\\\\xC3\xA9t\xC3\xA9"},
    {"a backslash before a tab", "=a\\\tb", "a\\\tb", "a\\\\\\tb"},
    {"a CR inside the value", "=a\rb", "a\rb", "a\\rb"},
    {"a CR LF line end", "=crlf\r", "crlf", "crlf"},
    {"tabs around and inside the value", "=\tin\tside\t", "in\tside", "in\\tside"},
    {"spaces around the =", "  =  spaced value  ", "spaced value", "spaced value"},
    {"an escaped space at each end", "=\\x20both\\x20", " both ", "\\x20both\\x20"},
    {"bytes above 127", "=h\xC3\xA9llo \xFF\x80", "h\xC3\xA9llo \xFF\x80",
     "h\xC3\xA9llo \xFF\x80"},
};

}  // namespace

// The array converts to a span over all its rows.
std::span<const SettingsFileShape> SettingsFileShapes() { return kShapes; }

std::span<const HandWrittenValue> HandWrittenValues() { return kHandWritten; }

std::string HandWrittenSettings(std::string_view header, std::span<const char* const> names,
                                std::size_t first, std::size_t count) {
    std::string text(header);
    text += '\n';
    // names[k] pairs with row first + k, so the caller must keep first + count within the table
    // and give at least count names.
    for (std::size_t k = 0; k < count; ++k) {
        text += names[k];
        text += kHandWritten[first + k].written;
        text += '\n';
    }
    text += "a note without an equals sign\n";
    return text;
}

void ExpectHandWrittenSettingsSaved(const std::string& saved, std::span<const char* const> names,
                                    std::size_t first, std::size_t count) {
    // The leading line end makes the note match as a whole line rather than as the tail of
    // another.
    EXPECT_NE(saved.find("\na note without an equals sign\n"), std::string::npos) << saved;
    for (std::size_t k = 0; k < count; ++k) {
        const HandWrittenValue& row = kHandWritten[first + k];
        SCOPED_TRACE(row.what);
        // The expected line is "\n<name>=<saved>\n", with '=' right after the name even where the
        // written line had blanks before it.
        std::string line = "\n";
        line += names[k];
        line += '=';
        line += row.saved;
        line += '\n';
        EXPECT_NE(saved.find(line), std::string::npos) << saved;
    }
}

fs::path ManagedFolder(const fs::path& file) {
    // Two levels up from the file, e.g. /r/config/app/x.ini gives /r/config/managed.
    return file.parent_path().parent_path() / "managed";
}

fs::path LinkedFile(const fs::path& file) { return ManagedFolder(file) / file.filename(); }

std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    std::error_code ec;
    // Iteration stops at the first error, so a folder that cannot be opened yields an empty map.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        // The entry is created before its kind is known, so every path visited gets a key.
        std::string& what = contents[p.string()];
        // The iterator does not follow links by default, so a link is recorded by its target
        // rather than entered.
        if (it->is_symlink()) {
            what = "link to " + fs::read_symlink(p, ec).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(p, std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            // A large file by its size and hash, so that a failed comparison prints a page.
            what = "file: " + bytes;
            // Files over 4096 bytes are stored by size and std::hash value, which stays consistent
            // within one run, so before and after snapshots compare.
            if (bytes.size() > 4096) {
                what = "file: " + std::to_string(bytes.size()) + " bytes, hash " +
                       std::to_string(std::hash<std::string>{}(bytes));
            }
        } else {
            // Anything neither link, file nor folder (a socket, a FIFO, a device) is recorded only
            // as "other".
            what = it->is_directory() ? "folder" : "other";
        }
    }
    return contents;
}

}  // namespace testsupport
