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

// Inverse of Escape; nothing for an unknown or cut-off escape.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (text.size() - i < 3) return std::nullopt;
                const int hi = HexDigit(text[i + 1]);
                const int lo = HexDigit(text[i + 2]);
                if (hi < 0 || lo < 0) return std::nullopt;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return out;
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
    static std::mutex lock;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> hold(lock);
        if (!said.insert(line).second) return;
    }
    WriteErrorLine(line);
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

// The file's bytes when it is a regular file of at most kMaxProfileBytes (counted as it is
// read as well: the file may grow after fstat); a FIFO there is never waited on.
FileRead ReadProfileFile(const fs::path& path) {
    return ReadRegularFile(path, static_cast<std::uint64_t>(kMaxProfileBytes));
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
    if (!path_) return;
    RemoveStaleTemporariesOf(*path_);
    FileRead read = ReadProfileFile(*path_);
    if (read.ok()) {
        Parse(read.bytes);
    } else if (read.status == FileReadStatus::kTooLarge) {
        // Moved before anything can save over it: the user's values are all in it.
        refused_ = RefusedProfile{*path_, std::move(read.why), true, SetAside(*path_)};
        ReportRefusedFile(*refused_);
    } else if (read.status == FileReadStatus::kNotRegular) {
        refused_ = RefusedProfile{*path_, std::move(read.why), false, {}};
        ReportRefusedFile(*refused_);
    }
}

ProfileStore::ProfileStore(std::string_view companyKey, std::string_view applicationTitle,
                           ReadOnly)
    : path_(ProfilePath(companyKey, applicationTitle)), readOnly_(true) {
    if (!path_) return;
    if (const FileRead read = ReadProfileFile(*path_); read.ok()) Parse(read.bytes);
}

const std::string* ProfileStore::Find(std::string_view section, std::string_view entry) const {
    const auto s = sectionIndex_.find(FoldedName(section));
    if (s == sectionIndex_.end()) return nullptr;
    const Section& target = sections_[s->second];
    const auto e = target.index.find(FoldedName(entry));
    return e == target.index.end() ? nullptr : &target.entries[e->second].value;
}

void ProfileStore::Set(std::string_view section, std::string_view entry, std::string value) {
    const auto [s, newSection] = sectionIndex_.try_emplace(FoldedName(section), sections_.size());
    if (newSection) sections_.push_back(Section{std::string(section), {}, {}});
    Section& target = sections_[s->second];
    const auto [e, newEntry] = target.index.try_emplace(FoldedName(entry), target.entries.size());
    if (newEntry) {
        target.entries.push_back(Entry{std::string(entry), std::move(value)});
    } else {
        target.entries[e->second].value = std::move(value);
    }
}

bool ProfileStore::HasSection(std::string_view section) const {
    const auto s = sectionIndex_.find(FoldedName(section));
    return s != sectionIndex_.end() && !sections_[s->second].entries.empty();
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
    // header and after a malformed one, whose values are skipped with it.
    std::string section;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const std::string_view name =
                line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view();
            section = line.size() >= 2 && IsStorableName(name) ? std::string(name) : "";
            continue;
        }
        const size_t eq = line.find('=');
        if (section.empty() || eq == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, eq));
        std::optional<std::string> value = Unescape(Trim(line.substr(eq + 1)));
        if (!IsStorableName(name) || !value) continue;
        Set(section, name, std::move(*value));
    }
}

std::string ProfileStore::Format() const {
    std::string out;
    for (const Section& s : sections_) {
        if (!out.empty()) out += '\n';
        out += '[';
        out += s.name;
        out += "]\n";
        for (const Entry& e : s.entries) {
            out += e.name;
            out += '=';
            out += Escape(e.value);
            out += '\n';
        }
    }
    return out;
}

bool ProfileStore::Save(std::string* why) const {
    // The failing step with the path and errno's text (errno taken first).
    const auto fail = [why](const char* what, const fs::path& path) {
        const int error = errno;
        if (why != nullptr) *why = std::string(what) + " " + path.string() + ": " + std::strerror(error);
        return false;
    };
    if (!path_) {
        if (why != nullptr) *why = "no settings folder is known (HOME and XDG_CONFIG_HOME are unset)";
        return false;
    }
    if (readOnly_) {
        if (why != nullptr) *why = path_->string() + " was opened only to read";
        return false;
    }
    if (refused_ && refused_->keptAs.empty()) {
        if (why != nullptr) {
            *why = refused_->tooLarge
                       ? path_->string() + " was too large to read and could not be moved aside"
                       : refused_->why;
        }
        return false;
    }
    const fs::path dir = path_->parent_path();
    if (!MakeFolders(dir)) return fail("cannot make the folder", dir);
    RemoveStaleTemporariesOf(*path_);
    const std::string text = Format();

    // A hidden name in the same folder: rename() only replaces atomically within one file
    // system.
    std::string temp = (dir / (TemporaryPrefix(*path_) + "XXXXXX")).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a file in", dir);
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    written = close(fd) == 0 && written;
    // A FIFO or a device put under the name since the load is not replaced either. Looked at
    // only after a whole write: the look sets errno, which a failed write's message reads.
    if (written) {
        if (const std::string notHere = NotARegularFile(*path_); !notHere.empty()) {
            unlink(temp.c_str());
            if (why != nullptr) *why = notHere;
            return false;
        }
    }
    if (!written || rename(temp.c_str(), path_->c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
        return fail(written ? "cannot replace" : "cannot write", *path_);
    }
    SyncFolder(dir);
    return true;
}

}  // namespace platform
