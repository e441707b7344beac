#include "platform/profile_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/file_identity.h"
#include "platform/program_name.h"
#include "platform/regular_file.h"
#include "platform/stale_temporaries.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The key under which a name is found: names match without regard to ASCII case.
std::string FoldedName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string Escape(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        const bool edge = i == 0 || i + 1 == value.size();
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
        }
        // The reader trims blanks around a value, so a space at either end is escaped.
        if (IsControl(c) || (c == ' ' && edge)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Inverse of Escape. A backslash that starts none of Escape's escapes (one before any other
// character, a "\x" without two hexadecimal digits after it, one at the end) is a backslash of
// the value, as a hand-written value means it: "Ham\Radio" reads as written.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                const bool digits = i + 3 < text.size();
                const int hi = digits ? HexDigit(text[i + 2]) : -1;
                const int lo = digits ? HexDigit(text[i + 3]) : -1;
                if (hi < 0 || lo < 0) {
                    out += '\\';
                    continue;
                }
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: out += '\\'; continue;
        }
        ++i;
    }
    return out;
}

// A line on standard error, said once however many stores of the process meet what it says.
// The lines remembered are bounded (a program meets a few; a fuzzer's loads meet millions):
// past the bound they are forgotten, and one may be said again.
void SayOnce(const std::string& line) {
    constexpr size_t kLinesRemembered = 1000;
    static std::mutex lock;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (said.size() >= kLinesRemembered) said.clear();
        if (!said.insert(line).second) return;
    }
    WriteErrorLine(line);
}

// A line of the file as a message quotes it: at most kQuotedBytes of it, control bytes as
// "\xHH", so that the message stays one readable line.
std::string Quoted(std::string_view line) {
    constexpr size_t kQuotedBytes = 60;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : line.substr(0, kQuotedBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte)) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    if (line.size() > kQuotedBytes) out += "...";
    return out + "\"";
}

// One line on standard error for a refused file. Every store of the process that meets the
// same refusal (the load, the readers of single values, the exit's save) says nothing more.
void ReportRefusedFile(const RefusedProfile& refused) {
    std::string line = "settings file ";
    if (refused.tooLarge) {
        line.append(refused.file.string())
            .append(" is larger than ")
            .append(std::to_string(kMaxProfileBytes))
            .append(" bytes; using the defaults; ");
        if (refused.keptAs.empty()) {
            line.append("it could not be moved aside and is left as it is");
        } else {
            line.append("it is kept as ").append(refused.keptAs.string());
        }
    } else {
        line.append(refused.why)
            .append("; using the defaults; it is left as it is, and no settings are saved over it");
    }
    SayOnce(line);
}

// Makes a completed rename durable. Failure is not reported: the new file is already in
// place and whole.
void SyncFolder(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Moves `from` to `to` unless `to` exists: never over another file. errno as rename's.
bool MoveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second name that cannot replace one, then the old
    // name goes.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// Moves a refused settings file aside (see RefusedProfile). Empty when it could not be.
fs::path SetAside(const fs::path& file) {
    constexpr int kNames = 100;
    char date[16] = "";
    const time_t now = time(nullptr);
    tm local {};
    if (localtime_r(&now, &local) != nullptr) strftime(date, sizeof date, "%Y-%m-%d", &local);
    const std::string name = file.filename().string() + ".refused-" + date;
    for (int n = 1; n <= kNames; ++n) {
        const fs::path target =
            file.parent_path() / (n == 1 ? name : name + "-" + std::to_string(n));
        if (MoveWithoutReplacing(file, target)) {
            SyncFolder(file.parent_path());
            return target;
        }
        if (errno != EEXIST) break;
    }
    return {};
}

// Where a name leads: the file at the end of its chain of symbolic links, each link's
// relative target taken from the link's own folder, as the system follows them; the name
// itself when it is no link.
struct LinkEnd {
    fs::path file;
    int links = 0;         // links followed to reach it
    bool missing = false;  // nothing is there (a link to nothing when links > 0)
    std::string why;       // set when the chain cannot be followed, naming the name
};

LinkEnd FollowLinks(const fs::path& name) {
    // The system's own bound on the links of one path (MAXSYMLINKS).
    constexpr int kMaxLinks = 40;
    LinkEnd end;
    const auto cannot = [&end, &name](int error) {
        end.why = name.string() + " cannot be read (" + std::strerror(error) + ")";
        return end;
    };
    end.file = name;
    for (;; ++end.links) {
        struct stat st {};
        if (lstat(end.file.c_str(), &st) != 0) {
            if (errno != ENOENT) return cannot(errno);
            end.missing = true;
            return end;
        }
        if (!S_ISLNK(st.st_mode)) return end;
        if (end.links == kMaxLinks) return cannot(ELOOP);
        std::error_code error;
        const fs::path target = fs::read_symlink(end.file, error);
        if (error) return cannot(error.value());
        end.file = target.is_absolute() ? target : end.file.parent_path() / target;
    }
}

// Why a name that reads as missing is not simply missing: it is a link to nothing. Empty
// when nothing is there.
std::string LinkToNothing(const fs::path& name) {
    const LinkEnd end = FollowLinks(name);
    if (!end.why.empty()) return end.why;
    if (!end.missing || end.links == 0) return {};
    return name.string() + " is a link to " + end.file.string() + ", which does not exist";
}

// The file's bytes when it is a regular file of at most kMaxProfileBytes (counted as it is
// read as well: the file may grow after fstat); a FIFO there is never waited on. A name that
// reads as missing but is a link to nothing is kUnreadable.
FileRead ReadProfileFile(const fs::path& path) {
    FileRead read = ReadRegularFile(path, static_cast<std::uint64_t>(kMaxProfileBytes));
    if (read.status == FileReadStatus::kMissing) {
        if (std::string why = LinkToNothing(path); !why.empty()) {
            read.status = FileReadStatus::kUnreadable;
            read.why = std::move(why);
        }
    }
    return read;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Creates every missing folder of the path with mode 0700: the folders hold settings that
// include a stored password.
bool MakeFolders(const fs::path& dir) {
    fs::path prefix;
    for (const fs::path& part : dir) {
        prefix /= part;
        if (mkdir(prefix.c_str(), 0700) == 0) continue;
        struct stat st {};
        if (errno != EEXIST || stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    return true;
}

// The temporary name of a save: "." + the file's name + "." + six characters that mkostemp
// replaces with letters and digits.
std::string TemporaryPrefix(const fs::path& file) { return "." + file.filename().string() + "."; }
constexpr size_t kTemporarySuffix = 6;

// Removes the temporaries that killed saves left beside the settings file (each holds the
// stored password too).
void RemoveStaleTemporariesOf(const fs::path& file) {
    const std::string prefix = TemporaryPrefix(file);
    platform::RemoveStaleTemporaries(file.parent_path(), [&prefix](std::string_view name) {
        return IsTemporaryName(name, prefix, kTemporarySuffix, "");
    });
}

}  // namespace

std::optional<fs::path> ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        return fs::path(home) / ".config";
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && fs::path(found->pw_dir).is_absolute()) {
        return fs::path(found->pw_dir) / ".config";
    }
    return std::nullopt;
}

std::optional<fs::path> ProfilePath(std::string_view companyKey,
                                    std::string_view applicationTitle) {
    if (!IsPlainFileName(companyKey) || !IsPlainFileName(applicationTitle)) return std::nullopt;
    std::optional<fs::path> home = ConfigHome();
    if (!home) return std::nullopt;
    return *home / companyKey / (std::string(applicationTitle) + ".ini");
}

bool IsStorableName(std::string_view name) {
    if (name.empty() || name.front() == ';' || name.front() == '#') return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    for (const char c : name) {
        if (IsControl(static_cast<unsigned char>(c)) || c == '[' || c == ']' || c == '=') {
            return false;
        }
    }
    return true;
}

ProfileStore::ProfileStore(std::string_view companyKey, std::string_view applicationTitle)
    : path_(ProfilePath(companyKey, applicationTitle)) {
    Fill(Use::kLoad);
}

ProfileStore::ProfileStore(std::string_view companyKey, std::string_view applicationTitle,
                           ForSave)
    : path_(ProfilePath(companyKey, applicationTitle)) {
    Fill(Use::kSave);
}

ProfileStore::ProfileStore(std::string_view companyKey, std::string_view applicationTitle,
                           ReadOnly)
    : path_(ProfilePath(companyKey, applicationTitle)) {
    Fill(Use::kReadOnly);
}

void ProfileStore::Fill(Use use) {
    use_ = use;
    if (!path_) return;
    if (use == Use::kLoad) RemoveStaleTemporariesOf(*path_);
    FileRead read = ReadProfileFile(*path_);
    if (read.ok()) {
        Parse(read.bytes);
        if (use == Use::kLoad) {
            for (const std::string& line : linesNotRead_) SayOnce("settings file " + line);
        }
        return;
    }
    if (read.status == FileReadStatus::kMissing || use == Use::kReadOnly) return;
    const bool tooLarge = read.status == FileReadStatus::kTooLarge;
    refused_ = RefusedProfile{*path_, std::move(read.why), tooLarge, {}};
    if (use == Use::kSave) return;
    // Moved before anything can save over it: the user's values are all in it. A file behind
    // a link stays: moved, it would leave the link leading to nothing.
    if (tooLarge && FollowLinks(*path_).links == 0) refused_->keptAs = SetAside(*path_);
    ReportRefusedFile(*refused_);
}

const std::string* ProfileStore::Find(std::string_view section, std::string_view entry) const {
    const auto s = sectionIndex_.find(FoldedName(section));
    if (s == sectionIndex_.end()) return nullptr;
    const Section& target = sections_[s->second];
    const auto e = target.index.find(FoldedName(entry));
    return e == target.index.end() ? nullptr : &target.entries[e->second].value;
}

size_t ProfileStore::SectionAt(std::string_view section) {
    const auto [s, added] = sectionIndex_.try_emplace(FoldedName(section), sections_.size());
    if (added) sections_.push_back(Section{std::string(section), {}, {}, false, {}});
    return s->second;
}

void ProfileStore::Set(std::string_view section, std::string_view entry, std::string value,
                       int line) {
    Section& target = sections_[SectionAt(section)];
    const auto [e, newEntry] = target.index.try_emplace(FoldedName(entry), target.entries.size());
    if (newEntry) {
        target.entries.push_back(Entry{std::string(entry), std::move(value), line, false});
        return;
    }
    Entry& old = target.entries[e->second];
    if (old.line > 0 && line > 0) {
        NoteLineNotRead(old.line, Quoted(old.name) + " is set again at line " +
                                      std::to_string(line) +
                                      ", whose value is used: saves write only that one");
    }
    old.value = std::move(value);
    old.line = line;
}

void ProfileStore::NoteLineNotRead(int line, std::string what) {
    if (static_cast<int>(linesNotRead_.size()) < kMaxLinesNamed) {
        linesNotRead_.push_back(path_->string() + ", line " + std::to_string(line) + ": " +
                                std::move(what));
        return;
    }
    if (linesNotNamed_++ == 0) firstLineNotNamed_ = line;
}

bool ProfileStore::HasSection(std::string_view section) const {
    const auto s = sectionIndex_.find(FoldedName(section));
    return s != sectionIndex_.end() && !sections_[s->second].index.empty();
}

int ProfileStore::GetProfileInt(std::string_view section, std::string_view entry,
                                int defaultValue) const {
    const std::string* text = Find(section, entry);
    if (!text) return defaultValue;
    int value = 0;
    const char* end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end) return defaultValue;
    return value;
}

std::string ProfileStore::GetProfileString(std::string_view section, std::string_view entry,
                                           std::string_view defaultValue) const {
    const std::string* text = Find(section, entry);
    return text ? *text : std::string(defaultValue);
}

bool ProfileStore::WriteProfileInt(std::string_view section, std::string_view entry, int value) {
    return WriteProfileString(section, entry, std::to_string(value));
}

bool ProfileStore::WriteProfileString(std::string_view section, std::string_view entry,
                                      std::string_view value) {
    if (!IsStorableName(section) || !IsStorableName(entry)) return false;
    Set(section, entry, std::string(value));
    return true;
}

void ProfileStore::Parse(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Name of the section the following values belong to; empty before the first valid
    // header and after one that is none, whose lines go to `kept` with it.
    std::string section;
    std::optional<size_t> kept;
    int keptHeader = 0;  // line of the header that is none, while under it
    int number = 0;
    while (!text.empty()) {
        ++number;
        const size_t eol = text.find('\n');
        // Without its line end, CR LF (or more CRs) as well, so that a line kept is written
        // back as it reads.
        std::string_view raw = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view line = Trim(raw);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        // Each message is built by appending in turn: g++ 12 at -O2 takes a literal's
        // temporary string followed by `+` for a copy out of bounds.
        const auto keep = [&](std::string_view why) {
            if (section.empty() && !kept) {
                kept = sections_.size();
                sections_.push_back(Section{{}, {}, {}, true, {}});
            }
            Section& target = sections_[section.empty() ? *kept : SectionAt(section)];
            target.entries.push_back(Entry{{}, std::string(raw), number, true});
            std::string note = Quoted(raw);
            note += ' ';
            note += why;
            note += ": it is not read, and saves keep it as it is";
            NoteLineNotRead(number, note);
        };
        if (line.front() == '[') {
            const std::string_view name =
                line.size() >= 2 && line.back() == ']' ? Trim(line.substr(1, line.size() - 2))
                                                       : std::string_view();
            if (IsStorableName(name)) {
                section = name;
                continue;
            }
            section.clear();
            kept = sections_.size();
            keptHeader = number;
            sections_.push_back(Section{{}, {}, {}, true, std::string(raw)});
            NoteLineNotRead(number, Quoted(raw) + " is not a section header: it and the lines "
                                                  "under it are not read, and saves keep them as "
                                                  "they are");
            continue;
        }
        if (section.empty()) {
            if (keptHeader > 0) {
                std::string why = "is under line ";
                why += std::to_string(keptHeader);
                why += ", which is not a section header";
                keep(why);
            } else {
                keep("is before the first section header");
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            keep("has no \"=\"");
            continue;
        }
        const std::string_view name = Trim(line.substr(0, eq));
        if (!IsStorableName(name)) {
            keep("has no name that a value can be stored under");
            continue;
        }
        Set(section, name, Unescape(Trim(line.substr(eq + 1))), number);
    }
    if (linesNotNamed_ > 0) {
        linesNotRead_.push_back(path_->string() + ": " + std::to_string(linesNotNamed_) +
                                " more lines, the first at line " +
                                std::to_string(firstLineNotNamed_) +
                                ", are not read or not used; saves keep those not read as "
                                "they are");
    }
}

std::string ProfileStore::Format() const {
    std::string out;
    for (const Section& s : sections_) {
        if (!out.empty()) out += '\n';
        if (!s.kept) {
            out += '[';
            out += s.name;
            out += "]\n";
        } else if (!s.header.empty()) {
            out += s.header;
            out += '\n';
        }
        for (const Entry& e : s.entries) {
            if (e.kept) {
                out += e.value;
            } else {
                out += e.name;
                out += '=';
                out += Escape(e.value);
            }
            out += '\n';
        }
    }
    return out;
}

std::string ProfileStore::LargestValue() const {
    const Section* inSection = nullptr;
    const Entry* largest = nullptr;
    size_t largestBytes = 0;
    for (const Section& s : sections_) {
        for (const Entry& e : s.entries) {
            const size_t bytes = e.kept ? e.value.size() : Escape(e.value).size();
            if (largest == nullptr || bytes > largestBytes) {
                inSection = &s;
                largest = &e;
                largestBytes = bytes;
            }
        }
    }
    if (largest == nullptr) return "none";
    const std::string what = largest->kept ? "line " + std::to_string(largest->line) +
                                                 ", which is not read"
                                           : "[" + inSection->name + "] " + largest->name;
    return what + " (" + std::to_string(largestBytes) + " bytes)";
}

bool ProfileStore::Save(std::string* why) const {
    const auto refuse = [why](std::string text) {
        if (why != nullptr) *why = std::move(text);
        return false;
    };
    // The failing step with the path and errno's text (errno taken first).
    const auto fail = [&refuse](const char* what, const fs::path& path) {
        const int error = errno;
        return refuse(std::string(what) + " " + path.string() + ": " + std::strerror(error));
    };
    if (!path_) return refuse("no settings folder is known (HOME and XDG_CONFIG_HOME are unset)");
    if (use_ == Use::kReadOnly) return refuse(path_->string() + " was opened only to read");
    if (refused_ && refused_->keptAs.empty()) {
        return refuse(refused_->tooLarge && use_ == Use::kLoad
                          ? path_->string() + " was too large to read and could not be moved aside"
                          : refused_->why);
    }
    const std::string text = Format();
    // The next load would refuse a larger file and start on the defaults.
    if (static_cast<int64_t>(text.size()) > kMaxProfileBytes) {
        return refuse(path_->string() + " would take " + std::to_string(text.size()) +
                      " bytes, more than the " + ByteCountText(kMaxProfileBytes) +
                      " a start reads; the largest value is " + LargestValue());
    }
    const LinkEnd end = FollowLinks(*path_);
    if (!end.why.empty()) return refuse(end.why);
    if (end.missing && end.links > 0) return refuse(LinkToNothing(*path_));
    const fs::path& file = end.file;
    const fs::path dir = file.parent_path();
    if (!MakeFolders(dir)) return fail("cannot make the folder", dir);
    RemoveStaleTemporariesOf(*path_);
    if (file != *path_) RemoveStaleTemporariesOf(file);

    // A hidden name in the same folder as the file replaced: rename() only replaces
    // atomically within one file system.
    std::string temp = (dir / (TemporaryPrefix(file) + "XXXXXX")).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a file in", dir);
    const std::optional<FileIdentity> identity = IdentityOf(fd);
    bool written =
        identity && fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    // A FIFO or a device put under the name since the load is not replaced either. Looked at
    // only after a whole write: the look sets errno, which a failed write's message reads.
    if (written) {
        if (const std::string notHere = NotARegularFile(*path_); !notHere.empty()) {
            unlink(temp.c_str());
            return refuse(notHere);
        }
    }
    if (!written || rename(temp.c_str(), file.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return fail(written ? "cannot replace" : "cannot write", file);
    }
    SyncFolder(dir);
    // The links were followed before the write; the name must still lead to what was written.
    if (std::string elsewhere = LeadsElsewhere(*path_, file, *identity); !elsewhere.empty()) {
        return refuse(std::move(elsewhere));
    }
    return true;
}

}  // namespace platform
