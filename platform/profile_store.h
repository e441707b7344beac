#pragma once

// Per-user settings of one program, read and written by section and value name with a
// default for every missing value.
//
// The values live in one INI file per program:
//   $XDG_CONFIG_HOME/<company key>/<application title>.ini
// ($HOME/.config when the variable is unset or not an absolute path), one "[section]" per
// section and one "name=value" line per value. Integers are written in decimal; text is
// written as it is, except for backslash escapes of what a line cannot carry: "\\" for a
// backslash, "\n", "\r" and "\t", "\xHH" for other control bytes and for a space at either
// end of the value. Names of sections and values match without regard to ASCII case.
//
// The file is also written by hand. A value is read as written but for the blanks around it
// and those escapes; a backslash that starts none of them ("Ham\Radio", "se\cret1", one at
// the end) is a backslash of the value, which a save writes back as "\\", so every value
// reads back as it was. A line that gives no value (one before the first section header, one
// without '=', one whose name cannot be stored, a header that is none and the lines under it)
// is not read: a load says so on standard error with its line number (LinesNotRead), and
// every save writes it back as it was, in its place, so that no value is saved over. Of two
// values of one name in a section the later counts; the load says so of the earlier, which
// saves leave out. Comments and blank lines are not kept.
//
// Reads and writes work on the copy in memory; Save() replaces the file in one step.
//
// A real profile holds a few hundred values; a file above kMaxProfileBytes is not read at all
// (every value takes its default and a line on standard error says why). Such a file is
// never overwritten: a store made to be saved first moves it aside, beside itself, where the
// user can find it (RefusedProfile below). A device, a FIFO, a socket or a folder under the
// file's name is refused the same way, unread (a FIFO is never waited on), but left where it
// is, and no Save replaces it; so is a file that is there but cannot be read (no permission,
// a loop of symbolic links, a link to nothing). Only a name under which nothing is gives the
// defaults without a word. No Save writes a file larger than kMaxProfileBytes, which the next
// load would refuse.
//
// The file may be a symbolic link (kept by a tool that manages such files elsewhere): it is
// read through the link, and a Save replaces the file at the end of the chain of links,
// written beside that file and renamed over it, so that the link stays. A link changed while
// a Save writes (pointed elsewhere, or replaced by a file) fails that Save, which says so.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stale_temporaries.h"  // kStaleTemporarySeconds

namespace platform {

// Folder of per-user settings: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config, else .config in the home folder of the user's account; nothing when no
// home folder is known.
std::optional<std::filesystem::path> ConfigHome();

// File of one program's settings. Nothing when no home folder is known or when the company
// key or the title is not a plain file name (empty, ".", "..", or holding '/' or a NUL), so
// that neither can point the file elsewhere.
std::optional<std::filesystem::path> ProfilePath(std::string_view companyKey,
                                                 std::string_view applicationTitle);

// True when the name can head a section or name a value in the file: not empty, no
// control byte, none of '[', ']', '=', no ';' or '#' first, no space at either end.
bool IsStorableName(std::string_view name);

// Largest settings file that is read: far beyond any real profile.
constexpr int64_t kMaxProfileBytes = 1 << 20;

// A settings file that was not read: larger than kMaxProfileBytes, not a regular file, or
// there but unreadable.
struct RefusedProfile {
    std::filesystem::path file;  // where it was
    // Why, naming the file: "<file> is larger than 1 MiB", "<file> is not a regular file (a
    // FIFO)", "<file> cannot be read (Permission denied)", "<file> cannot be read (Too many
    // levels of symbolic links)", "<file> is a link to <target>, which does not exist".
    std::string why;
    bool tooLarge = false;
    // Where a file too large is now: "<file name>.refused-<YYYY-MM-DD>" (local date) in the
    // same folder, or with "-2", "-3", ... after the date when that name is taken. Empty when
    // it could not be moved aside, for a file behind a symbolic link (moved, it would leave
    // the link leading to nothing), and for anything that is not a readable regular file: it
    // then stays where it was and no Save replaces it.
    std::filesystem::path keptAs;
};

class ProfileStore {
public:
    // The store of one program, filled from its file. A missing or unplaceable file gives an
    // empty store; lines that are not a section header, a "name=value" pair inside a section,
    // a comment (';' or '#') or blank are not read, and said on standard error with their
    // line numbers (LinesNotRead). Of two values with the same name in one section the later
    // one counts. A file above kMaxProfileBytes, anything but a regular file under the name,
    // or a file there that cannot be read gives an empty store as well (Refused), said once
    // on standard error however many stores of this process meet it; a file too large is
    // moved aside. Temporary files that killed saves left beside the file (they may hold the
    // stored password) are removed, here and at every Save.
    ProfileStore(std::string_view companyKey, std::string_view applicationTitle);

    // A store for the save that ends a run: filled from the file as above, so that the save
    // keeps what else the file holds, but it says nothing and moves nothing aside, since the
    // run's own values are not the defaults a refusal at a load gives. Whatever it cannot
    // read (a file too large included) is Refused and left as it is: its Save writes nothing
    // and says why, for the caller to say that the settings were not saved.
    struct ForSave {};
    ProfileStore(std::string_view companyKey, std::string_view applicationTitle, ForSave);

    // A store that only reads, for a look at a few values while the program runs: filled from
    // the file as above, but it leaves the file and its folder as they are (no temporary
    // removed; a file above kMaxProfileBytes is neither moved aside nor reported, and every
    // value takes its default as for a missing file). Its Save writes nothing.
    struct ReadOnly {};
    ProfileStore(std::string_view companyKey, std::string_view applicationTitle, ReadOnly);

    const std::optional<std::filesystem::path>& Path() const { return path_; }
    // Set when this store found its file too large to read, not a regular file, or unreadable.
    const std::optional<RefusedProfile>& Refused() const { return refused_; }
    // The lines of the file that give no value, and the earlier of two values of one name,
    // each naming the file and its line: "<file>, line 4: \"no equals sign\" has no \"=\": it
    // is not read, and saves keep it as it is". At most kMaxLinesNamed of them, and then one
    // that counts the rest. A load (not a store for the save, nor one that only reads) says
    // each on standard error as "settings file ...", once per process.
    static constexpr int kMaxLinesNamed = 10;
    const std::vector<std::string>& LinesNotRead() const { return linesNotRead_; }

    // True when the section holds at least one value (a header without values holds none).
    bool HasSection(std::string_view section) const;

    // The stored value, or defaultValue when it is missing or not a decimal 32-bit integer.
    int GetProfileInt(std::string_view section, std::string_view entry, int defaultValue) const;
    std::string GetProfileString(std::string_view section, std::string_view entry,
                                 std::string_view defaultValue) const;

    // False, storing nothing, when a name is not storable.
    bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
    bool WriteProfileString(std::string_view section, std::string_view entry,
                            std::string_view value);

    // Replaces the file with the store's content. The text goes to a new file of mode 0600
    // in the same folder, is flushed to the disk and then renamed over the old file, so that
    // a crash at any point leaves either the old file or the new one, whole. Missing folders
    // are created with mode 0700. When the name is a symbolic link, the file the chain of
    // links ends at is the one replaced, in its own folder, and the links stay. False when
    // the file could not be replaced; the old file is then unchanged. False as well when,
    // once the new file is in place, the name no longer leads to it: a link changed while the
    // save wrote (platform/file_identity.h); the file the link led to then holds the new text,
    // and what the name leads to now is left as it is. False, writing nothing,
    // while a file refused at load is still there, while anything but a regular file is
    // under the name (one put there since the load as well) or at the end of its links, for
    // a link to nothing, for a content above kMaxProfileBytes, and for a store that only
    // reads. On failure `why`, when given, says what failed, with the path and the system's
    // reason ("cannot write ...: No space left on device", "... is not a regular file (a
    // FIFO)", "... would take 1051540 bytes, more than the 1 MiB a start reads; ...").
    bool Save(std::string* why = nullptr) const;

private:
    struct Entry {
        std::string name;
        std::string value;  // the line as it was, for a line kept
        int line = 0;       // in the file read; 0 for a value written since
        bool kept = false;  // a line that gives no value, written back as it was
    };
    // Entries in file order, found by their ASCII-folded name. A section of kept lines has
    // no name and is found by none: the lines before the first header, or a header that is
    // none (`header`, written back as it was) and the lines under it.
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        std::unordered_map<std::string, size_t> index;
        bool kept = false;
        std::string header;
    };

    const std::string* Find(std::string_view section, std::string_view entry) const;
    size_t SectionAt(std::string_view section);
    void Set(std::string_view section, std::string_view entry, std::string value, int line = 0);
    void Parse(std::string_view text);
    void NoteLineNotRead(int line, std::string what);
    std::string Format() const;

    enum class Use { kLoad, kSave, kReadOnly };
    void Fill(Use use);
    // "[section] name (N bytes)" of the value whose text takes the most bytes in the file.
    std::string LargestValue() const;

    std::optional<std::filesystem::path> path_;
    Use use_ = Use::kLoad;
    std::optional<RefusedProfile> refused_;
    std::vector<std::string> linesNotRead_;
    int linesNotNamed_ = 0;  // beyond kMaxLinesNamed
    int firstLineNotNamed_ = 0;
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;  // folded name -> sections_ index
};

}  // namespace platform
