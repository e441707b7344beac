// Every file name the receiver program and the server read or write, against every shape that
// name can take: missing, empty, a link to a good file, a link to nothing, a loop of links, a
// FIFO, a folder, a device, a file the program may not read, a read-only file, a file over the
// name's bound. Each cell says what the program must make of it: read (or write) it as a good
// file, following its links and keeping them; refuse it and say why; or leave it as it is; and
// whether the exit then ends with status 1.
//
// One start of a program runs every cell of one shape at once (a few names that cannot share a
// start with the others run in a second one), so the whole table takes a few dozen starts. The
// programs run as an ordinary user when the tests run as the superuser, whose bypass of file
// permissions would hide the unreadable and read-only cells.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/program_process.h"
#include "testsupport/settings_file_shapes.h"
#include "testsupport/time_scale.h"

namespace {

namespace fs = std::filesystem;
using testsupport::WaitFor;
using testsupport::ProgramProcess;
using testsupport::ReadWholeFile;

enum class Program { kReceiver, kServer };

enum class Shape {
    kMissing,
    kEmpty,
    kLink,          // a link to a good file in a folder of its own
    kDanglingLink,  // a link into that folder, to nothing
    kLoop,          // a link to a link back to it
    kFifo,
    kFolder,
    kDevice,      // a link to /dev/zero
    kUnreadable,  // the superuser's, mode 0600
    kReadOnly,    // the superuser's, mode 0644 (the program's user may read it)
    kOverBound,   // one byte over what the name is read up to
};

const char* ShapeName(Shape s) {
    switch (s) {
        case Shape::kMissing: return "Missing";
        case Shape::kEmpty: return "Empty";
        case Shape::kLink: return "Link";
        case Shape::kDanglingLink: return "DanglingLink";
        case Shape::kLoop: return "Loop";
        case Shape::kFifo: return "Fifo";
        case Shape::kFolder: return "Folder";
        case Shape::kDevice: return "Device";
        case Shape::kUnreadable: return "Unreadable";
        case Shape::kReadOnly: return "ReadOnly";
        case Shape::kOverBound: return "OverBound";
    }
    return "?";
}

enum class Outcome {
    // Read, or written, as a good file would be: through its links, which stay. What that
    // shows is the name's own (Name::works).
    kRead,
    // Named with the reason on standard error (where a box goes without a screen, and where
    // the server says what its log says), and left as it is.
    kRefused,
    // Left as it is, and not named.
    kLeft,
    // Refused as too large to read, with the reason, and moved aside under
    // "<name>.refused-<date>"; the exit saves a new file under the name.
    kMovedAside,
};

struct Started;

// A file name of a program: its place under the program's root folder, what a good file
// there holds, and how a test sees that the program took it as a good file.
struct Name {
    const char* label;
    Program program;
    const char* place;  // under ProgramProcess::Root()
    std::string (*good)();
    // Read or written as a good file; false with the reason in *why otherwise.
    bool (*works)(const Started& run, const fs::path& file, std::string* why);
};

// One start of a program: the root of its folders and what it said and did.
struct Started {
    fs::path root;
    std::string output;
    std::string log;              // the server's log file, as the run left it
    std::vector<std::uint8_t> recordingAnswer;  // the control port's answer to 70 02
    bool portAnswered = false;    // the receiver's control port answered at its name
};

// ---- Making the shapes.

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

fs::path ManagedFolder(const fs::path& root) { return root / "managed"; }

// Where a link of the shapes leads: a file of the same name in a folder of its own.
fs::path LinkTarget(const fs::path& root, const fs::path& file) {
    return ManagedFolder(root) / file.filename();
}

// The bounds of the names that have one.
constexpr std::uintmax_t kSettingsBound = 1u << 20;
constexpr std::uintmax_t kListBound = 16u << 20;
constexpr std::uintmax_t kBlacklistBound = 4u << 20;
constexpr std::uintmax_t kServerLogBound = 4u << 20;
// A bank file is 100 records of 100 bytes; a longer one is read up to there.
constexpr std::uintmax_t kBankBytes = 10000;

// A file or link the test makes becomes the program's user's, as the user's own files are
// (the superuser's test runs the program as "nobody"); the unreadable and read-only shapes
// stay the superuser's.
void GiveToProgram(const fs::path& file) {
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0) << file;
    }
}

void MakeShape(Shape shape, const fs::path& root, const fs::path& file, const std::string& good,
               std::uintmax_t bound);

void Make(Shape shape, const fs::path& root, const fs::path& file, const std::string& good,
          std::uintmax_t bound) {
    fs::create_directories(file.parent_path());
    MakeShape(shape, root, file, good, bound);
    if (shape == Shape::kUnreadable || shape == Shape::kReadOnly) return;
    for (const fs::path& made : {file, fs::path(file.string() + ".loop"), LinkTarget(root, file)}) {
        std::error_code ec;
        if (fs::symlink_status(made, ec).type() != fs::file_type::not_found) GiveToProgram(made);
    }
}

void MakeShape(Shape shape, const fs::path& root, const fs::path& file, const std::string& good,
               std::uintmax_t bound) {
    switch (shape) {
        case Shape::kMissing: return;
        case Shape::kEmpty: Write(file, ""); return;
        case Shape::kLink:
            fs::create_directories(ManagedFolder(root));
            Write(LinkTarget(root, file), good);
            fs::create_symlink(LinkTarget(root, file), file);
            return;
        case Shape::kDanglingLink:
            fs::create_directories(ManagedFolder(root));
            fs::create_symlink(LinkTarget(root, file), file);
            return;
        case Shape::kLoop: {
            const fs::path other = file.string() + ".loop";
            fs::create_symlink(other.filename(), file);
            fs::create_symlink(file.filename(), other);
            return;
        }
        case Shape::kFifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file; return;
        case Shape::kFolder: fs::create_directory(file); return;
        case Shape::kDevice: fs::create_symlink("/dev/zero", file); return;
        case Shape::kUnreadable:
            Write(file, good);
            ASSERT_EQ(chmod(file.c_str(), 0600), 0);
            return;
        case Shape::kReadOnly:
            Write(file, good);
            ASSERT_EQ(chmod(file.c_str(), 0644), 0);
            return;
        case Shape::kOverBound: {
            // The good text first, then comment-like filler up to one byte over the bound,
            // in whole lines.
            std::string text = good;
            while (text.size() < bound) text.append("#" + std::string(62, '-') + "\n");
            text.resize(bound + 1);
            text.back() = '\n';
            Write(file, text);
            return;
        }
    }
}

// What stands under a name: "missing", "link to <target>", "file: <bytes>" (a large file by
// its size), or the kind of anything else.
std::string Look(const fs::path& file) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(file, ec);
    switch (s.type()) {
        case fs::file_type::not_found: return "missing";
        case fs::file_type::symlink: return "link to " + fs::read_symlink(file, ec).string();
        case fs::file_type::regular: {
            const std::string bytes = ReadWholeFile(file);
            return bytes.size() > 4096 ? "file of " + std::to_string(bytes.size()) + " bytes"
                                       : "file: " + bytes;
        }
        case fs::file_type::directory: return "folder";
        case fs::file_type::fifo: return "FIFO";
        default: return "other";
    }
}

// ---- What each name shows when it works.

// The file a name ends at, through its links.
fs::path EndOf(const fs::path& file) {
    std::error_code ec;
    const fs::path end = fs::canonical(file, ec);
    return ec ? file : end;
}

bool Holds(const fs::path& file, const std::string& part, std::string* why) {
    const std::string text = ReadWholeFile(EndOf(file));
    if (text.find(part) != std::string::npos) return true;
    *why = EndOf(file).string() + " does not hold \"" + part + "\": " + text.substr(0, 300);
    return false;
}

bool NotNamed(const Started& run, const fs::path& file, std::string* why) {
    if (run.output.find(file.string() + " ") == std::string::npos) return true;
    *why = "the output names " + file.string() + ":\n" + run.output;
    return false;
}

const Name kNames[] = {
    {"receiver settings", Program::kReceiver, "config/Quillmarsh s.r.l./Tolvane V5.ini",
     [] { return std::string("[Kept]\nName=the user's\n\n[v5.0b - V5 alpha version]\n"); },
     // Saved at the exit into the file the name ends at.
     [](const Started&, const fs::path& file, std::string* why) {
         return Holds(file, "\nCenterFreq=", why);
     }},
    {"start-up log", Program::kReceiver, "data/tolvane/tolvanelf.log",
     [] { return std::string("01/02/03\r\n"); },
     // The start's date line written over the one there.
     [](const Started&, const fs::path& file, std::string* why) {
         const std::string text = ReadWholeFile(EndOf(file));
         if (text.size() == 10 && text != "01/02/03\r\n" && text.ends_with("\r\n")) return true;
         *why = "the start-up log holds \"" + text + "\"";
         return false;
     }},
    {"station list", Program::kReceiver, "data/tolvane/hfcc.txt",
     [] { return std::string("; a station list\n"); }, NotNamed},
    {"user list", Program::kReceiver, "data/tolvane/userlist1.txt",
     [] { return std::string("; a user list\n"); }, NotNamed},
    {"memory bank", Program::kReceiver, "data/tolvane/membank1.dat",
     [] { return std::string(kBankBytes, '\0'); }, NotNamed},
    {"recording", Program::kReceiver, "data/tolvane/recordings/rec_000.wav",
     [] { return std::string("someone else's"); },
     // Asked for over the control port as "rec.wav", answered OK and written.
     [](const Started& run, const fs::path& file, std::string* why) {
         if (run.recordingAnswer != std::vector<std::uint8_t>{0xFB}) {
             *why = "70 02 was not answered OK";
             return false;
         }
         return Holds(file, "RIFF", why);
     }},
    {"CI-V link", Program::kReceiver, "runtime/tolvane-vcom10", nullptr,
     // The port published there answered.
     [](const Started& run, const fs::path&, std::string* why) {
         *why = "the control port did not answer";
         return run.portAnswered;
     }},
    {"server settings", Program::kServer, "config/Quillmarsh s.r.l./Tolvanesvr.ini",
     [] { return std::string("[v2.0a]\nServerWelcomeMsg=kept\n\n[Kept]\nName=the user's\n"); },
     [](const Started&, const fs::path& file, std::string* why) {
         return Holds(file, "\nServerPort=", why);
     }},
    {"server log", Program::kServer, "data/tolvane/tolvanesvrlog.txt",
     [] { return std::string("an old line\r\n"); },
     [](const Started&, const fs::path& file, std::string* why) {
         return Holds(file, "Server not started: no server nickname is set", why);
     }},
    {"server log's old copy", Program::kServer, "data/tolvane/tolvanesvrlog.old.txt",
     [] { return std::string("older lines\r\n"); },
     // The full log moved here, its new lines in a new log.
     [](const Started& run, const fs::path& file, std::string* why) {
         std::error_code ec;
         if (fs::file_size(file, ec) == kServerLogBound &&
             run.log.find("no server nickname is set") != std::string::npos)
             return true;
         *why = "the log was not moved to " + file.string() + "; the log holds " +
                run.log.substr(0, 300);
         return false;
     }},
    {"blacklist", Program::kServer, "data/tolvane/blacklist.txt",
     [] { return std::string("10.9.9.9\n"); },
     [](const Started& run, const fs::path& file, std::string* why) {
         if (run.output.find("Blacklist not read") == std::string::npos) return true;
         *why = file.string() + " was not read:\n" + run.output;
         return false;
     }},
};

const Name& NameOf(const char* label) {
    for (const Name& n : kNames)
        if (std::string(label) == n.label) return n;
    std::abort();
}

// ---- The table.

struct Cell {
    const char* name;  // a Name's label
    Shape shape;
    Outcome outcome;
    // What the program says, "{}" standing for the name's path and "{target}" for its link's
    // target; empty for an outcome that names nothing.
    const char* said;
    bool status1;  // the exit ends with status 1 because of this cell
    // The start this cell runs in: 1 for names that cannot share a start with the others (the
    // control port's name taken, so that no recording can be asked for; the old copy of a log
    // that is full).
    int start = 0;
};

constexpr const char* kLoopRead = "{} cannot be read (Too many levels of symbolic links)";
constexpr const char* kDeniedRead = "{} cannot be read (Permission denied)";
constexpr const char* kDangling = "{} is a link to {target}, which does not exist";

using enum Shape;
using enum Outcome;

// Left out, as they make no sense: "over its bound" for a name with no bound (the start-up
// log, rewritten at each start; the recording, bounded by the free space of its volume; the
// CI-V link; the log's old copy, which takes the whole log); "empty", "unreadable" and
// "read-only" for the CI-V link, which the program publishes and never reads (a regular file
// under its name is refused as the FIFO is: ProgramUnwrittenFiles.AControlPortThatCannotOpenSaysWhy).
//
// Met elsewhere, on the window made as the program makes it, since only clicks reach them:
// the markers log (MarkersLog tests in ui/display and ProgramMarkersLog), a bank's save and
// its lock (UserMem and MemListPanel tests in ui/db and ui/lists), bank exports (MemExport
// tests in ui/db) and a recording's next part (recording tests in engine/receiver).
const Cell kCells[] = {
    // The receiver's settings: a name that does not exist starts on the defaults in silence;
    // anything there that cannot be read is named and left, and the exit says it did not save.
    {"receiver settings", kMissing, kRead, "", false},
    {"receiver settings", kEmpty, kRead, "", false},
    {"receiver settings", kLink, kRead, "", false},
    {"receiver settings", kDanglingLink, kRefused, kDangling, true},
    {"receiver settings", kLoop, kRefused, kLoopRead, true},
    {"receiver settings", kFifo, kRefused, "{} is not a regular file (a FIFO)", true},
    {"receiver settings", kFolder, kRefused, "{} is not a regular file (a folder)", true},
    {"receiver settings", kDevice, kRefused, "{} is not a regular file (a character device)", true},
    {"receiver settings", kUnreadable, kRefused, kDeniedRead, true},
    {"receiver settings", kReadOnly, kRead, "", false},
    {"receiver settings", kOverBound, kMovedAside, "{} is larger than 1048576 bytes", false},
    // The start-up log: written through links, refused (on standard error) where it cannot be.
    {"start-up log", kMissing, kRead, "", false},
    {"start-up log", kEmpty, kRead, "", false},
    {"start-up log", kLink, kRead, "", false},
    {"start-up log", kDanglingLink, kRead, "", false},
    {"start-up log", kLoop, kRefused, "{} cannot be written (Too many levels of symbolic links)", false},
    {"start-up log", kFifo, kRefused, "{} is not a regular file (a FIFO)", false},
    {"start-up log", kFolder, kRefused, "{} is not a regular file (a folder)", false},
    {"start-up log", kDevice, kRefused, "{} is not a regular file (a character device)", false},
    {"start-up log", kUnreadable, kRefused, "{} cannot be written (Permission denied)", false},
    {"start-up log", kReadOnly, kRefused, "{} cannot be written (Permission denied)", false},
    // Station and user lists: read, or named in the lists' box and left.
    {"station list", kMissing, kLeft, "", false},
    {"station list", kEmpty, kRead, "", false},
    {"station list", kLink, kRead, "", false},
    {"station list", kDanglingLink, kRefused, kDangling, false},
    {"station list", kLoop, kRefused, kLoopRead, false},
    {"station list", kFifo, kRefused, "{} is not a regular file (a FIFO)", false},
    {"station list", kFolder, kRefused, "{} is not a regular file (a folder)", false},
    {"station list", kDevice, kRefused, "{} is not a regular file (a character device)", false},
    {"station list", kUnreadable, kRefused, kDeniedRead, false},
    {"station list", kReadOnly, kRead, "", false},
    {"station list", kOverBound, kRefused, "{} is larger than 16 MiB", false},
    {"user list", kMissing, kLeft, "", false},
    {"user list", kEmpty, kRead, "", false},
    {"user list", kLink, kRead, "", false},
    {"user list", kDanglingLink, kRefused, kDangling, false},
    {"user list", kLoop, kRefused, kLoopRead, false},
    {"user list", kFifo, kRefused, "{} is not a regular file (a FIFO)", false},
    {"user list", kFolder, kRefused, "{} is not a regular file (a folder)", false},
    {"user list", kDevice, kRefused, "{} is not a regular file (a character device)", false},
    {"user list", kUnreadable, kRefused, kDeniedRead, false},
    {"user list", kReadOnly, kRead, "", false},
    {"user list", kOverBound, kRefused, "{} is larger than 16 MiB", false},
    // Bank 1, read at the start and, only looked at, never written: a bank that cannot be read
    // is named in the bank's box. A link to nothing is a bank not yet saved, as a missing file
    // is: its first save writes the file the link names.
    {"memory bank", kMissing, kLeft, "", false},
    {"memory bank", kEmpty, kRead, "", false},
    {"memory bank", kLink, kRead, "", false},
    {"memory bank", kDanglingLink, kLeft, "", false},
    {"memory bank", kLoop, kRefused, kLoopRead, false},
    {"memory bank", kFifo, kRefused, "{} is not a regular file (a FIFO)", false},
    {"memory bank", kFolder, kRefused, "{} is not a regular file (a folder)", false},
    {"memory bank", kDevice, kRefused, "{} is not a regular file (a character device)", false},
    {"memory bank", kUnreadable, kRefused, kDeniedRead, false},
    {"memory bank", kReadOnly, kRead, "", false},
    {"memory bank", kOverBound, kRead, "", false},
    // A recording asked for on the control port: never written over anything that has its
    // name, answered NG at once without a message.
    {"recording", kMissing, kRead, "", false},
    {"recording", kEmpty, kLeft, "", false},
    {"recording", kLink, kLeft, "", false},
    {"recording", kDanglingLink, kLeft, "", false},
    {"recording", kLoop, kLeft, "", false},
    {"recording", kFifo, kLeft, "", false},
    {"recording", kFolder, kLeft, "", false},
    {"recording", kDevice, kLeft, "", false},
    {"recording", kUnreadable, kLeft, "", false},
    {"recording", kReadOnly, kLeft, "", false},
    // The CI-V link: a link under its name to a pseudo-terminal is an earlier publication,
    // replaced (ProgramUnwrittenFiles and SerialPort tests); a link to anything else, and
    // anything else, is refused in the Vcom box and left.
    {"CI-V link", kMissing, kRead, "", false},
    {"CI-V link", kLink, kRefused, "{} is taken by a link to {target}, which is left as it is", false, 1},
    {"CI-V link", kDanglingLink, kRefused, "{} is taken by a link to {target}, which is left as it is", false, 1},
    {"CI-V link", kLoop, kRefused, "{} is taken by a link to tolvane-vcom10.loop, which is left as it is", false, 1},
    {"CI-V link", kDevice, kRefused, "{} is taken by a link to /dev/zero, which is left as it is", false, 1},
    {"CI-V link", kFifo, kRefused, "{} is taken by a FIFO, which is left as it is", false, 1},
    {"CI-V link", kFolder, kRefused, "{} is taken by a folder, which is left as it is", false, 1},
    // The server's settings, as the receiver's.
    {"server settings", kMissing, kRead, "", false},
    {"server settings", kEmpty, kRead, "", false},
    {"server settings", kLink, kRead, "", false},
    {"server settings", kDanglingLink, kRefused, kDangling, true},
    {"server settings", kLoop, kRefused, kLoopRead, true},
    {"server settings", kFifo, kRefused, "{} is not a regular file (a FIFO)", true},
    {"server settings", kFolder, kRefused, "{} is not a regular file (a folder)", true},
    {"server settings", kDevice, kRefused, "{} is not a regular file (a character device)", true},
    {"server settings", kUnreadable, kRefused, kDeniedRead, true},
    {"server settings", kReadOnly, kRead, "", false},
    {"server settings", kOverBound, kMovedAside, "{} is larger than 1048576 bytes", false},
    // The server's log: appended to through links, refused on standard error where it cannot
    // be, and moved to its old copy when full.
    {"server log", kMissing, kRead, "", false},
    {"server log", kEmpty, kRead, "", false},
    {"server log", kLink, kRead, "", false},
    {"server log", kDanglingLink, kRead, "", false},
    {"server log", kLoop, kRefused, "Log file {} could not be opened (Too many levels of symbolic links)", false},
    {"server log", kFifo, kRefused, "Log file {} could not be opened (not a regular file (a FIFO))", false},
    {"server log", kFolder, kRefused, "Log file {} could not be opened (not a regular file (a folder))", false},
    {"server log", kDevice, kRefused, "Log file {} could not be opened (not a regular file (a character device))", false},
    {"server log", kUnreadable, kRefused, "Log file {} could not be opened (Permission denied)", false},
    {"server log", kReadOnly, kRefused, "Log file {} could not be opened (Permission denied)", false},
    // Each of the old copy's cells starts on a log that is full: its first line moves the log
    // over the old copy, which a rename may replace whatever it is but a FIFO, a folder or a
    // device. A link there is replaced too, its target left as it is: the turn is one rename
    // onto the name, never into another folder.
    {"server log's old copy", kMissing, kRead, "", false, 1},
    {"server log's old copy", kEmpty, kRead, "", false, 1},
    {"server log's old copy", kLink, kRead, "", false, 1},
    {"server log's old copy", kDanglingLink, kRead, "", false, 1},
    {"server log's old copy", kLoop, kRead, "", false, 1},
    {"server log's old copy", kFifo, kRefused, "(cannot start a new log file: {} is not a regular file (a FIFO))", false, 1},
    {"server log's old copy", kFolder, kRefused, "(cannot start a new log file: {} is not a regular file (a folder))", false, 1},
    {"server log's old copy", kDevice, kRefused, "(cannot start a new log file: {} is not a regular file (a character device))", false, 1},
    {"server log's old copy", kUnreadable, kRead, "", false, 1},
    {"server log's old copy", kReadOnly, kRead, "", false, 1},
    {"server log", kOverBound, kRead, "", false},
    // The blacklist: read, or "no rule applies" with the reason; over its bound, read in part.
    {"blacklist", kMissing, kLeft, "", false},
    {"blacklist", kEmpty, kRead, "", false},
    {"blacklist", kLink, kRead, "", false},
    {"blacklist", kDanglingLink, kRefused, "Blacklist not read, no rule applies: {} is a link to {target}, which does not exist", false},
    {"blacklist", kLoop, kRefused, "Blacklist not read, no rule applies: {} cannot be read (Too many levels of symbolic links)", false},
    {"blacklist", kFifo, kRefused, "Blacklist not read, no rule applies: {} is not a regular file (a FIFO)", false},
    {"blacklist", kFolder, kRefused, "Blacklist not read, no rule applies: {} is not a regular file (a folder)", false},
    {"blacklist", kDevice, kRefused, "Blacklist not read, no rule applies: {} is not a regular file (a character device)", false},
    {"blacklist", kUnreadable, kRefused, "Blacklist not read, no rule applies: {} cannot be read (Permission denied)", false},
    {"blacklist", kReadOnly, kRead, "", false},
    {"blacklist", kOverBound, kRefused, "Blacklist read in part: {} is larger than 4 MiB", false},
};

std::uintmax_t BoundOf(const Name& name) {
    const std::string place = name.place;
    if (place.ends_with(".ini")) return kSettingsBound;
    if (place.ends_with("blacklist.txt")) return kBlacklistBound;
    if (place.ends_with("tolvanesvrlog.txt")) return kServerLogBound;
    if (place.ends_with(".dat")) return kBankBytes;
    return kListBound;
}

void ReplaceAll(std::string& text, const std::string& key, const std::string& value) {
    for (std::size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, key.size(), value);
}

std::string Fill(std::string text, const fs::path& root, const fs::path& file) {
    ReplaceAll(text, "{target}", LinkTarget(root, file).string());
    ReplaceAll(text, "{}", file.string());
    return text;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Sends FE FE E1 E0 <body> FD to the control port and returns the answer's command byte and
// data, after the echo; empty when nothing came within the bound.
std::vector<std::uint8_t> AskPort(const fs::path& link, const std::vector<std::uint8_t>& body) {
    const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<std::uint8_t> request{0xFE, 0xFE, 0xE1, 0xE0};
    request.insert(request.end(), body.begin(), body.end());
    request.push_back(0xFD);
    std::vector<std::uint8_t> got;
    std::vector<std::vector<std::uint8_t>> frames;
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        WaitFor(
            [&] {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    std::uint8_t buffer[256];
                    const ssize_t n = ::read(fd, buffer, sizeof buffer);
                    if (n > 0) got.insert(got.end(), buffer, buffer + n);
                }
                for (auto end = std::find(got.begin(), got.end(), 0xFD); end != got.end();
                     end = std::find(got.begin(), got.end(), 0xFD)) {
                    frames.emplace_back(got.begin(), end + 1);
                    got.erase(got.begin(), end + 1);
                }
                return frames.size() >= 2;
            },
            std::chrono::seconds(10));
    }
    ::close(fd);
    if (frames.size() < 2 || frames[0] != request || frames[1].size() < 5) return {};
    return {frames[1].begin() + 4, frames[1].end() - 1};
}

// One start: a program, one shape, and the cells of that shape that run in it.
struct Start {
    Program program;
    Shape shape;
    int start;
};

void PrintTo(const Start& start, std::ostream* out) {
    *out << (start.program == Program::kReceiver ? "receiver" : "server") << ", "
         << ShapeName(start.shape) << ", start " << start.start;
}

std::string StartName(const testing::TestParamInfo<Start>& info) {
    return std::string(info.param.program == Program::kReceiver ? "Receiver" : "Server") +
           ShapeName(info.param.shape) + (info.param.start == 1 ? "Alone" : "");
}

std::vector<Start> Starts() {
    std::vector<Start> starts;
    for (const Cell& c : kCells) {
        const Start s{NameOf(c.name).program, c.shape, c.start};
        bool known = false;
        for (const Start& t : starts)
            known = known || (t.program == s.program && t.shape == s.shape && t.start == s.start);
        if (!known) starts.push_back(s);
    }
    return starts;
}

class FileShapes : public testing::TestWithParam<Start> {};

TEST_P(FileShapes, EachNameMeetsTheShapeAsItsRuleSays) {
    const Start& start = GetParam();
    const bool receiver = start.program == Program::kReceiver;
    ProgramProcess program(receiver ? TOLVANE_RECEIVER_PROGRAM : TOLVANE_SERVER_PROGRAM);
    if (!program.RunUnprivileged()) GTEST_SKIP() << program.Failure();
    const fs::path root = program.Root();
    ASSERT_FALSE(root.empty());
    for (const fs::path& folder : {program.ConfigFolder() / "Quillmarsh s.r.l.",
                                   program.DataFolder() / "tolvane" / "recordings",
                                   program.RuntimeFolder()})
        fs::create_directories(folder);

    std::vector<const Cell*> cells;
    for (const Cell& c : kCells) {
        if (NameOf(c.name).program == start.program && c.shape == start.shape &&
            c.start == start.start)
            cells.push_back(&c);
    }
    const fs::path serverLog = root / "data/tolvane/tolvanesvrlog.txt";
    for (const Cell* c : cells) {
        const Name& name = NameOf(c->name);
        Make(c->shape, root, root / name.place, name.good ? name.good() : "", BoundOf(name));
        // The old copy's cells start on a log that is full.
        if (std::string(c->name) == "server log's old copy") {
            Write(serverLog, "");
            fs::resize_file(serverLog, kServerLogBound);
            GiveToProgram(serverLog);
        }
    }
    std::map<std::string, std::string> before;
    for (const Cell* c : cells) before[c->name] = Look(root / NameOf(c->name).place);

    ASSERT_TRUE(program.Launch()) << program.Failure();
    Started run{root, {}, {}, {}, false};
    const fs::path port = program.RuntimeFolder() / "tolvane-vcom10";
    if (receiver) {
        // Up once the port is published (its link leads to a terminal) or refused.
        const auto up = [&] {
            std::error_code ec;
            return fs::read_symlink(port, ec).string().starts_with("/dev/pts/") ||
                   program.Output().find("Virtual COM port off") != std::string::npos ||
                   !program.Alive();
        };
        ASSERT_TRUE(WaitFor(up, std::chrono::seconds(60))) << program.Output();
        ASSERT_TRUE(program.Alive()) << program.Output();
        if (start.start == 0) {
            run.portAnswered = !AskPort(port, {0x03}).empty();
            std::vector<std::uint8_t> record{0x70, 0x02};
            for (char c : std::string("rec.wav")) record.push_back(static_cast<std::uint8_t>(c));
            record.push_back(0x00);
            run.recordingAnswer = AskPort(port, record);
            const fs::path recording = root / NameOf("recording").place;
            if (run.recordingAnswer == std::vector<std::uint8_t>{0xFB}) {
                // Some samples in the file before the stop, which closes it whole.
                std::error_code ec;
                WaitFor([&] { return fs::file_size(recording, ec) > 4096 && !ec; },
                        std::chrono::seconds(20));
            }
        }
    } else {
        const auto up = [&] {
            return program.Output().find("no server nickname is set") != std::string::npos ||
                   !program.Alive();
        };
        ASSERT_TRUE(WaitFor(up, std::chrono::seconds(30))) << program.Output();
        ASSERT_TRUE(program.Alive()) << program.Output();
    }
    ASSERT_TRUE(program.Signal(SIGTERM));
    bool status1 = false;
    for (const Cell* c : cells) status1 = status1 || c->status1;
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), status1 ? 1 : 0) << program.Output();
    run.output = program.Output();
    // Never opened unless a regular file: a FIFO's open would wait for a writer.
    std::error_code ec;
    if (fs::is_regular_file(serverLog, ec)) run.log = ReadWholeFile(serverLog);

    for (const Cell* c : cells) {
        const Name& name = NameOf(c->name);
        const fs::path file = root / name.place;
        SCOPED_TRACE(std::string(c->name) + " " + ShapeName(c->shape));
        const std::string said = Fill(c->said, root, file);
        // A settings file's reason comes in the start's line and box and in the exit's line;
        // any other name's once.
        const bool settings = std::string(name.place).ends_with(".ini");
        if (!said.empty() && settings) {
            EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
        } else if (!said.empty()) {
            EXPECT_EQ(Count(run.output, said), 1) << said << "\n" << run.output;
        }
        std::string why;
        switch (c->outcome) {
            case kRead:
                EXPECT_TRUE(name.works(run, file, &why)) << why;
                // Its links stay, and lead where they led.
                if (c->shape == kLink && std::string(c->name) != "server log's old copy") {
                    EXPECT_EQ(Look(file), before[c->name]);
                }
                break;
            case kRefused:
            case kLeft:
                EXPECT_EQ(Look(file), before[c->name]);
                if (c->outcome == kLeft) {
                    EXPECT_TRUE(NotNamed(run, file, &why)) << why;
                }
                break;
            case kMovedAside: {
                EXPECT_TRUE(name.works(run, file, &why)) << why;
                int aside = 0;
                for (const auto& e : fs::directory_iterator(file.parent_path())) {
                    if (e.path().filename().string().starts_with(file.filename().string() +
                                                                 ".refused-")) {
                        ++aside;
                        EXPECT_EQ(fs::file_size(e.path()), BoundOf(name) + 1);
                    }
                }
                EXPECT_EQ(aside, 1);
                break;
            }
        }
        // The exit says why it did not save, naming the file.
        if (c->status1) {
            const std::string what = said.substr(0, said.find(" ("));
            EXPECT_EQ(Count(run.output, "settings not saved: " + what) +
                          Count(run.output, "Settings not saved (" + what),
                      1)
                << run.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, FileShapes, testing::ValuesIn(Starts()), StartName);

}  // namespace
