#include "platform/profile_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/config_home_fixture.h"
#include "testsupport/settings_file_shapes.h"
#include "testsupport/stopped_call.h"

namespace {

namespace fs = std::filesystem;
using platform::ProfileStore;
using platform::testing::ReadFile;
using platform::testing::ScopedConfigHome;
using platform::testing::WriteFile;

constexpr const char* kCompany = "Test Maker s.r.l.";
constexpr const char* kTitle = "Probe V1";
constexpr const char* kSection = "v1.0 - test";

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

int CountFilesIn(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(ProfileStore, MissingFileGivesEveryDefaultAndSitsUnderTheConfigHome) {
    ScopedConfigHome home;
    const ProfileStore store(kCompany, kTitle);
    ASSERT_TRUE(store.Path());
    EXPECT_EQ(*store.Path(), home.Path() / kCompany / "Probe V1.ini");
    EXPECT_EQ(store.GetProfileInt(kSection, "Missing", -17), -17);
    EXPECT_EQ(store.GetProfileString(kSection, "Missing", "dflt"), "dflt");
    EXPECT_FALSE(fs::exists(*store.Path()));
}

// A FIFO, a folder or a device under the file's name is refused unread, without waiting: the
// store starts with every default, standard error names the file and what it is once however
// many stores meet it, and no save replaces it, nor one put there after the load.
TEST(ProfileStore, AFileThatIsNotARegularFileIsNamedOnceAndNeverReplaced) {
    const struct {
        const char* kind;
        void (*make)(const fs::path& file);
        fs::file_type type;
    } kCases[] = {
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         fs::file_type::fifo},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, fs::file_type::directory},
        {"a character device", [](const fs::path& f) { fs::create_symlink("/dev/null", f); },
         fs::file_type::character},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        for (const bool sinceTheLoad : {false, true}) {
            SCOPED_TRACE(sinceTheLoad ? "put there since the load" : "there at the load");
            ScopedConfigHome home;
            const fs::path file = home.Path() / kCompany / "Probe V1.ini";
            fs::create_directories(file.parent_path());
            if (sinceTheLoad) WriteFile(file, "[v1.0 - test]\nValue=7\n");
            if (!sinceTheLoad) c.make(file);
            testing::internal::CaptureStderr();
            ProfileStore store(kCompany, kTitle);
            const ProfileStore again(kCompany, kTitle);
            const std::string logged = testing::internal::GetCapturedStderr();
            if (sinceTheLoad) {
                fs::remove(file);
                c.make(file);
            }
            const std::string why = file.string() + " is not a regular file (" + c.kind + ")";
            if (!sinceTheLoad) {
                EXPECT_EQ(store.GetProfileInt(kSection, "Value", -17), -17);
                ASSERT_TRUE(store.Refused().has_value());
                EXPECT_EQ(store.Refused()->why, why);
                EXPECT_TRUE(store.Refused()->keptAs.empty());
                EXPECT_NE(logged.find("settings file " + why + "; using the defaults"),
                          std::string::npos)
                    << logged;
                EXPECT_EQ(logged.find(why), logged.rfind(why)) << logged;
            } else {
                EXPECT_EQ(logged, "");
            }
            store.WriteProfileInt(kSection, "Value", 8);
            std::string saveWhy;
            EXPECT_FALSE(store.Save(&saveWhy));
            EXPECT_EQ(saveWhy, why);
            EXPECT_EQ(fs::symlink_status(file).type(),
                      c.type == fs::file_type::character ? fs::file_type::symlink : c.type);
            EXPECT_EQ(CountFilesIn(file.parent_path()), 1);  // no temporary left behind
        }
    }
}

// A name there that cannot be read (a loop of links, a link to nothing, a plain file where a
// folder of the path should be) is refused as a FIFO is: named once on standard error, every
// value takes its default, and no save replaces it, nor one that took the name since the load.
TEST(ProfileStore, AFileThereThatCannotBeReadIsNamedOnceAndNeverReplaced) {
    const struct {
        const char* shape;
        void (*make)(const fs::path& file);
        std::string (*why)(const fs::path& file);
    } kCases[] = {
        {"a loop of links", [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
         [](const fs::path& f) {
             return f.string() + " cannot be read (Too many levels of symbolic links)";
         }},
        {"a link to nothing",
         [](const fs::path& f) { fs::create_symlink(fs::path("gone") / "x.ini", f); },
         [](const fs::path& f) {
             return f.string() + " is a link to " + (f.parent_path() / "gone" / "x.ini").string() +
                    ", which does not exist";
         }},
        // The store's folder is a link to "a file/folder"; "a file" becomes a plain file.
        {"a file where a folder of the path should be",
         [](const fs::path& f) {
             fs::remove_all(f.parent_path().parent_path());
             WriteFile(f.parent_path().parent_path(), "x");
         },
         [](const fs::path& f) { return f.string() + " cannot be read (Not a directory)"; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        for (const bool sinceTheLoad : {false, true}) {
            SCOPED_TRACE(sinceTheLoad ? "made since the load" : "there at the load");
            ScopedConfigHome home;
            const fs::path name = home.Path() / kCompany / "Probe V1.ini";
            const fs::path file = home.Path() / "a file" / "folder" / "Probe V1.ini";
            fs::create_directories(file.parent_path());
            fs::create_directory_symlink(fs::path("a file") / "folder", name.parent_path());
            WriteFile(file, "[v1.0 - test]\nValue=7\n");
            const auto remake = [&] {
                fs::remove(file);
                c.make(file);
            };
            if (!sinceTheLoad) remake();
            testing::internal::CaptureStderr();
            ProfileStore store(kCompany, kTitle);
            const ProfileStore again(kCompany, kTitle);
            const std::string logged = testing::internal::GetCapturedStderr();
            if (sinceTheLoad) remake();
            const std::string why = c.why(name);
            if (!sinceTheLoad) {
                EXPECT_EQ(store.GetProfileInt(kSection, "Value", -17), -17);
                ASSERT_TRUE(store.Refused().has_value());
                EXPECT_EQ(store.Refused()->why, why);
                const std::string said = "settings file " + why +
                                         "; using the defaults; it is left as it is, and no "
                                         "settings are saved over it\n";
                EXPECT_NE(logged.find(said), std::string::npos) << logged;
                EXPECT_EQ(logged.find(why), logged.rfind(why)) << logged;
            } else {
                EXPECT_EQ(store.GetProfileInt(kSection, "Value", -17), 7);
                EXPECT_EQ(logged, "");
            }
            const auto before = testsupport::FolderContents(home.Path());
            store.WriteProfileInt(kSection, "Value", 8);
            std::string saveWhy;
            EXPECT_FALSE(store.Save(&saveWhy));
            EXPECT_EQ(saveWhy, why);
            EXPECT_EQ(testsupport::FolderContents(home.Path()), before);
        }
    }
}

// A settings file kept elsewhere behind a symbolic link, or a chain of them, is read through
// the links; a save replaces the file they end at, written beside it, and the links stay.
TEST(ProfileStoreSave, ASaveThroughLinksReplacesTheFileTheyEndAtAndKeepsTheLinks) {
    const struct {
        const char* shape;
        // Links from the store's file's name, each from where the one before it is.
        std::vector<fs::path> links;
    } kCases[] = {
        {"an absolute link", {"{}/kept/Probe V1.ini"}},
        {"a relative link", {"../kept/probe.ini"}},
        {"a relative link to an absolute one", {"../kept/link.ini", "{}/kept/probe.ini"}},
        {"a link to a relative one", {"{}/kept/link.ini", "deeper/../probe.ini"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        ScopedConfigHome home;
        const fs::path kept = home.Path() / "kept";
        fs::create_directories(kept / "deeper");
        fs::path name = home.Path() / kCompany / "Probe V1.ini";
        fs::create_directories(name.parent_path());
        std::vector<std::pair<fs::path, fs::path>> made;
        for (const fs::path& link : c.links) {
            std::string target = link.string();
            if (const std::size_t at = target.find("{}"); at != std::string::npos)
                target.replace(at, 2, home.Path().string());
            fs::create_symlink(target, name);
            made.emplace_back(name, target);
            name = fs::path(target).is_absolute() ? fs::path(target) : name.parent_path() / target;
        }
        const fs::path end = fs::weakly_canonical(name);
        WriteFile(end, "[Other]\nName=kept\n\n[v1.0 - test]\nValue=7\n");
        fs::permissions(end, fs::perms(0644));
        ProfileStore store(kCompany, kTitle);
        EXPECT_FALSE(store.Refused().has_value());
        EXPECT_EQ(store.GetProfileInt(kSection, "Value", -1), 7);
        store.WriteProfileInt(kSection, "Value", 8);
        std::string why;
        ASSERT_TRUE(store.Save(&why)) << why;
        for (const auto& [link, target] : made) EXPECT_EQ(fs::read_symlink(link), target);
        EXPECT_EQ(ReadFile(end), "[Other]\nName=kept\n\n[v1.0 - test]\nValue=8\n");
        EXPECT_EQ(ModeOf(end), 0600u);
        // Nothing but the links, the file and the folder "deeper": no temporary left, no file
        // beside a link. The first link is the store's name, the others lie in kept.
        EXPECT_EQ(CountFilesIn(home.Path() / kCompany), 1);
        EXPECT_EQ(CountFilesIn(kept), static_cast<int>(made.size()) + 1);
    }
}

// The next load would refuse a file above the bound and start on the defaults: a save that
// would write one writes nothing and names the largest value; one of the bound's size is
// written and read back.
// The settings file behind a link that changes while a save writes (the save stopped at its
// flush of the new file, in a child process this test traces): the save is never reported as
// done. It says that the link changed; the file the link led to holds what was written, and
// what the name leads to now is left as it is. A link left alone saves as ever.
TEST(ProfileStoreSave, ALinkChangedWhileTheSaveWritesIsNeverReportedAsSaved) {
    std::vector<testsupport::LinkChange> cases = {{"left alone", nullptr}};
    for (const auto& change : testsupport::LinkChanges()) cases.push_back(change);
    for (const testsupport::LinkChange& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedConfigHome home;
        const fs::path name = home.Path() / kCompany / "Probe V1.ini";
        const fs::path file = testsupport::LinkedFile(name);
        const fs::path other = file.parent_path() / "other.ini";
        WriteFile(file, "[v1.0 - test]\nValue=1\n");
        WriteFile(other, "[v1.0 - test]\nValue=2\n");
        fs::create_directories(name.parent_path());
        fs::create_symlink(file, name);
        ProfileStore store(kCompany, kTitle);
        store.WriteProfileInt(kSection, "Value", 3);
        std::string leadsTo;
        const testsupport::StoppedRun run = testsupport::RunStoppedAtCall(
            SYS_fsync,
            [&store] {
                std::string why;
                return store.Save(&why) ? std::string("saved") : "not saved: " + why;
            },
            [&] {
                if (c.change != nullptr) c.change(name, other);
                leadsTo = ReadFile(name);
            });
        if (run.tracingRefused) GTEST_SKIP() << run.failure;
        ASSERT_EQ(run.failure, "");
        ASSERT_TRUE(run.stopped);
        const std::string written = "[v1.0 - test]\nValue=3\n";
        EXPECT_EQ(ReadFile(file), written);
        if (c.change == nullptr) {
            EXPECT_EQ(run.result, "saved");
            continue;
        }
        EXPECT_EQ(run.result, "not saved: " + name.string() + " no longer leads to " +
                                  file.string() +
                                  ", which holds what was written: the link changed while it "
                                  "was written");
        EXPECT_EQ(ReadFile(name), leadsTo);
        EXPECT_NE(leadsTo, written);
    }
}

TEST(ProfileStoreSave, NoSaveWritesAFileLargerThanALoadReads) {
    ScopedConfigHome home;
    const std::string oldText = "[v1.0 - test]\nValue=7\n";
    WriteFile(home.Path() / kCompany / "Probe V1.ini", oldText);
    ProfileStore store(kCompany, kTitle);
    // "[v1.0 - test]\n" "Value=7\n" "Big=" value "\n"
    const std::size_t room = static_cast<std::size_t>(platform::kMaxProfileBytes) - 14 - 8 - 5;
    for (const std::size_t bytes : {room + 1, room}) {
        SCOPED_TRACE(bytes);
        store.WriteProfileString(kSection, "Big", std::string(bytes, 'x'));
        std::string why;
        const bool fits = bytes == room;
        EXPECT_EQ(store.Save(&why), fits) << why;
        if (fits) {
            EXPECT_EQ(fs::file_size(*store.Path()),
                      static_cast<std::uintmax_t>(platform::kMaxProfileBytes));
            const ProfileStore loaded(kCompany, kTitle);
            EXPECT_EQ(loaded.GetProfileString(kSection, "Big", "").size(), bytes);
        } else {
            EXPECT_EQ(why, store.Path()->string() +
                               " would take 1048577 bytes, more than the 1 MiB a start reads; "
                               "the largest value is [v1.0 - test] Big (1048550 bytes)");
            EXPECT_EQ(ReadFile(*store.Path()), oldText);
            EXPECT_EQ(CountFilesIn(store.Path()->parent_path()), 1);
        }
    }
}

// The store the save at the end of a run reads: it keeps what else the file holds, but says
// nothing of a file it cannot read and moves nothing aside; its save leaves such a file as it
// is and says why.
TEST(ProfileStoreSave, AStoreForTheSaveSaysNothingAndLeavesAFileItCannotReadAsItIs) {
    const struct {
        const char* shape;
        void (*make)(const fs::path& file);
        const char* why;  // after the file's name; empty: saved
    } kCases[] = {
        {"a file", [](const fs::path& f) { WriteFile(f, "[Other]\nName=kept\n"); }, ""},
        {"a file too large",
         [](const fs::path& f) {
             WriteFile(f, std::string(static_cast<size_t>(platform::kMaxProfileBytes) + 1, ';'));
         },
         " is larger than 1 MiB"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         " is not a regular file (a FIFO)"},
        {"a link to nothing", [](const fs::path& f) { fs::create_symlink("x.ini", f); },
         " is a link to {}/x.ini, which does not exist"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.shape);
        ScopedConfigHome home;
        const fs::path file = home.Path() / kCompany / "Probe V1.ini";
        fs::create_directories(file.parent_path());
        c.make(file);
        const auto before = testsupport::FolderContents(home.Path());
        testing::internal::CaptureStderr();
        ProfileStore store(kCompany, kTitle, ProfileStore::ForSave{});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        store.WriteProfileInt(kSection, "Value", 8);
        std::string why;
        const bool saved = store.Save(&why);
        if (*c.why == '\0') {
            EXPECT_TRUE(saved) << why;
            EXPECT_EQ(ReadFile(file), "[Other]\nName=kept\n\n[v1.0 - test]\nValue=8\n");
            continue;
        }
        EXPECT_FALSE(saved);
        std::string expected = file.string() + c.why;
        if (const std::size_t at = expected.find("{}"); at != std::string::npos)
            expected.replace(at, 2, file.parent_path().string());
        EXPECT_EQ(why, expected);
        EXPECT_EQ(testsupport::FolderContents(home.Path()), before);
    }
}

TEST(ProfileStore, ValuesSurviveASaveWhateverBytesTheyHold) {
    ScopedConfigHome home;
    const std::string texts[] = {
        "",
        "plain",
        " leading",
        "trailing ",
        " ",
        "  both  ",
        "back\\sl",
        "\\x41 \\n",
        "two\nlines",
        "cr\rlf\r\n",
        "\ttab",
        "=;#[x]=",
        "\x01\x1f\x7f",
        std::string("nul\0inside", 10),
        "h\xC3\xA9llo \xE2\x82\xAC",
    };
    const int ints[] = {0, 1, -1, INT_MAX, INT_MIN};
    {
        ProfileStore store(kCompany, kTitle);
        for (size_t i = 0; i < std::size(texts); ++i) {
            ASSERT_TRUE(store.WriteProfileString(kSection, "T" + std::to_string(i), texts[i]));
        }
        for (size_t i = 0; i < std::size(ints); ++i) {
            ASSERT_TRUE(store.WriteProfileInt("Other", "I" + std::to_string(i), ints[i]));
        }
        ASSERT_TRUE(store.Save());
    }
    const ProfileStore loaded(kCompany, kTitle);
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(loaded.GetProfileString(kSection, "T" + std::to_string(i), "?"), texts[i]) << i;
    }
    for (size_t i = 0; i < std::size(ints); ++i) {
        EXPECT_EQ(loaded.GetProfileInt("Other", "I" + std::to_string(i), 7), ints[i]) << i;
    }
    // Every value stays on its own line: the file has one line per value plus the headers
    // and the blank line between the two sections.
    const std::string text = ReadFile(*loaded.Path());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              static_cast<long>(std::size(texts) + std::size(ints) + 3));
}

TEST(ProfileStore, SkipsMalformedLinesAndKeepsTheRest) {
    ScopedConfigHome home;
    WriteFile(home.Path() / kCompany / "Probe V1.ini",
              "\xEF\xBB\xBF"
              "Orphan=1\n"
              "[Sect]\n"
              "A=1\n"
              "no equals sign\n"
              "=5\n"
              "  B =  2  \n"
              "C=12abc\n"
              "D=99999999999\n"
              "E=bad\\q escape\n"
              "F=cut \\x4\n"
              "; comment\n"
              "# comment\n"
              "[Broken\n"
              "G=7\n"
              "[sect]\n"
              "a=3\n"
              "H=-42\r\n"
              "I=+5\n"
              "[]\n"
              "J=9\n");
    const ProfileStore store(kCompany, kTitle);
    struct Case {
        const char* section;
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"Sect", "A", 3},        // a later duplicate wins, names match in any case
        {"SECT", "b", 2},        // blanks around name and value are trimmed
        {"Sect", "C", -1},       // not a number
        {"Sect", "D", -1},       // beyond 32 bits
        {"Sect", "E", -1},       // not a number: an unknown escape reads as written (below)
        {"Sect", "F", -1},       // nor is a cut-off escape
        {"Sect", "G", -1},       // under a malformed header
        {"Broken", "G", -1},     //
        {"Sect", "H", -42},      // CR LF line end
        {"Sect", "I", -1},       // sign other than '-'
        {"Sect", "J", -1},       // under an empty header
        {"Sect", "Orphan", -1},  // before any section
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.GetProfileInt(c.section, c.name, -1), c.expected) << c.name;
    }
    EXPECT_EQ(store.GetProfileString("Sect", "C", ""), "12abc");
    EXPECT_EQ(store.GetProfileString("Sect", "E", "none"), "bad\\q escape");
    EXPECT_EQ(store.GetProfileString("Sect", "F", "none"), "cut \\x4");
}

// Values as their owners write them by hand (the shared table in testsupport): each reads as
// the table says, without a word on standard error, a save writes it as the table says, and a
// new load reads that as the same value.
TEST(ProfileStore, HandWrittenValuesReadAsWrittenAndReadBackTheSameAfterASave) {
    ScopedConfigHome home;
    const auto values = testsupport::HandWrittenValues();
    std::string text = std::string("[") + kSection + "]\n";
    for (size_t i = 0; i < values.size(); ++i) {
        text += "V" + std::to_string(i) + values[i].written + "\n";
    }
    WriteFile(home.Path() / kCompany / "Probe V1.ini", text);
    testing::internal::CaptureStderr();
    const ProfileStore store(kCompany, kTitle);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(store.LinesNotRead().empty());
    ASSERT_TRUE(store.Save());
    const std::string saved = ReadFile(*store.Path());
    const ProfileStore again(kCompany, kTitle);
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(values[i].what);
        const std::string name = "V" + std::to_string(i);
        EXPECT_EQ(store.GetProfileString(kSection, name, "?"), values[i].read);
        EXPECT_NE(saved.find("\n" + name + "=" + values[i].saved + "\n"), std::string::npos)
            << saved;
        EXPECT_EQ(again.GetProfileString(kSection, name, "?"), values[i].read);
    }
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A line that gives no value is named on standard error with its line number, once however
// many loads meet it, and every save writes it back where it was: the program's values go to
// their sections, never over it. So does the exit's store, which says nothing. Past
// kMaxLinesNamed lines, one more line counts the rest.
TEST(ProfileStore, LinesThatGiveNoValueAreNamedByNumberAndEverySaveKeepsThemInPlace) {
    ScopedConfigHome home;
    const fs::path file = home.Path() / kCompany / "Probe V1.ini";
    WriteFile(file,
              "Orphan=1\n"                         // 1
              "[Sect]\n"                           // 2
              "A=1\n"                              // 3
              "a note without an equals sign\r\n"  // 4
              "=5\n"                               // 5
              "A=2\n"                              // 6
              "[Sect\n"                            // 7
              "Nick=under a header that is none\n" // 8
              "[Other]\n"                          // 9
              "B=3\n");                            // 10
    const std::string f = file.string();
    const std::string notRead = ": it is not read, and saves keep it as it is";
    const std::vector<std::string> kNamed = {
        f + ", line 1: \"Orphan=1\" is before the first section header" + notRead,
        f + ", line 4: \"a note without an equals sign\" has no \"=\"" + notRead,
        f + ", line 5: \"=5\" has no name that a value can be stored under" + notRead,
        f + ", line 3: \"A\" is set again at line 6, whose value is used: saves write only that one",
        f + ", line 7: \"[Sect\" is not a section header: it and the lines under it are not read, "
            "and saves keep them as they are",
        f + ", line 8: \"Nick=under a header that is none\" is under line 7, which is not a "
            "section header" + notRead,
    };
    testing::internal::CaptureStderr();
    ProfileStore store(kCompany, kTitle);
    const ProfileStore again(kCompany, kTitle);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.LinesNotRead(), kNamed);
    for (const std::string& line : kNamed) {
        EXPECT_EQ(Count(said, "settings file " + line + "\n"), 1) << said;
    }
    EXPECT_EQ(store.GetProfileString("Sect", "A", ""), "2");
    EXPECT_EQ(store.GetProfileString("Sect", "Nick", "none"), "none");

    store.WriteProfileString("Sect", "Nick", "the program's");
    store.WriteProfileString("New", "C", "4");
    ASSERT_TRUE(store.Save());
    const std::string kept =
        "Orphan=1\n"
        "\n[Sect]\nA={}\na note without an equals sign\n=5\nNick=the program's\n"
        "\n[Sect\nNick=under a header that is none\n"
        "\n[Other]\nB=3\n"
        "\n[New]\nC=4\n";
    const auto keptWith = [&kept](const char* a) {
        std::string text = kept;
        return text.replace(text.find("{}"), 2, a);
    };
    EXPECT_EQ(ReadFile(file), keptWith("2"));

    testing::internal::CaptureStderr();
    ProfileStore atExit(kCompany, kTitle, ProfileStore::ForSave{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    atExit.WriteProfileString("Sect", "A", "5");
    ASSERT_TRUE(atExit.Save());
    EXPECT_EQ(ReadFile(file), keptWith("5"));

    std::string many = "[Sect]\n";
    for (int i = 0; i < ProfileStore::kMaxLinesNamed + 3; ++i) many += "no value here\n";
    WriteFile(file, many);
    const ProfileStore crowded(kCompany, kTitle, ProfileStore::ReadOnly{});
    ASSERT_EQ(crowded.LinesNotRead().size(), ProfileStore::kMaxLinesNamed + 1u);
    EXPECT_EQ(crowded.LinesNotRead().back(),
              f + ": 3 more lines, the first at line " +
                  std::to_string(ProfileStore::kMaxLinesNamed + 2) +
                  ", are not read or not used; saves keep those not read as they are");
}

TEST(ProfileStore, RefusesNamesAndPlacesTheFileCannotHold) {
    ScopedConfigHome home;
    ProfileStore store(kCompany, kTitle);
    const char* badNames[] = {"", "a=b", "[x]", ";c", "#c", " lead", "trail ", "new\nline"};
    for (const char* bad : badNames) {
        EXPECT_FALSE(store.WriteProfileInt(bad, "Name", 1)) << bad;
        EXPECT_FALSE(store.WriteProfileString(kSection, bad, "v")) << bad;
    }
    const char* badTitles[] = {"", ".", "..", "../escape", "a/b"};
    for (const char* bad : badTitles) {
        const ProfileStore elsewhere(kCompany, bad);
        EXPECT_FALSE(elsewhere.Path()) << bad;
        EXPECT_FALSE(elsewhere.Save()) << bad;
        const ProfileStore underOtherCompany(bad, kTitle);
        EXPECT_FALSE(underOtherCompany.Path()) << bad;
    }
    EXPECT_EQ(CountFilesIn(home.Path()), 0);
}

TEST(ProfileStore, ConfigHomeFollowsTheVariableOnlyWhenItIsAnAbsolutePath) {
    ScopedConfigHome home;
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/someone", 1);
    struct Case {
        const char* xdg;  // nullptr: unset
        fs::path expected;
    };
    const Case cases[] = {
        {"/srv/conf", "/srv/conf"},
        {"relative/conf", "/home/someone/.config"},
        {"", "/home/someone/.config"},
        {nullptr, "/home/someone/.config"},
    };
    for (const Case& c : cases) {
        if (c.xdg) {
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(platform::ConfigHome(), std::optional<fs::path>(c.expected))
            << (c.xdg ? c.xdg : "(unset)");
    }
    if (oldHome) {
        setenv("HOME", savedHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST(ProfileStoreSave, WritesAPrivateFileInPrivateFoldersAndKeepsOtherSections) {
    ScopedConfigHome home;
    // A config home that does not exist yet: every missing folder is created. The process
    // mask is cleared so that only the modes the store asks for count.
    const fs::path nested = home.Path() / "deeper";
    setenv("XDG_CONFIG_HOME", nested.c_str(), 1);
    const fs::path file = nested / kCompany / "Probe V1.ini";
    const mode_t oldMask = umask(0);
    {
        ProfileStore store(kCompany, kTitle);
        store.WriteProfileInt(kSection, "Value", 4);
        EXPECT_TRUE(store.Save());
    }
    EXPECT_EQ(ModeOf(nested), 0700u);
    EXPECT_EQ(ModeOf(nested / kCompany), 0700u);
    EXPECT_EQ(ModeOf(file), 0600u);

    // A file made by someone else, readable by all, with a section of its own.
    WriteFile(file, "[Kept]\nName=other program part\n");
    fs::permissions(file, fs::perms(0644));
    {
        ProfileStore store(kCompany, kTitle);
        store.WriteProfileInt(kSection, "Value", 5);
        EXPECT_TRUE(store.Save());
    }
    umask(oldMask);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ReadFile(file), "[Kept]\nName=other program part\n\n[v1.0 - test]\nValue=5\n");
    EXPECT_EQ(CountFilesIn(nested / kCompany), 1);  // no temporary left behind
}

TEST(ProfileStoreSave, FailureToReplaceTheFileIsReportedAndLeavesNoTemporary) {
    ScopedConfigHome home;
    // A folder where the file should be: it is not read, and a save does not replace it.
    fs::create_directories(home.Path() / kCompany / "Probe V1.ini");
    ProfileStore store(kCompany, kTitle);
    EXPECT_EQ(store.GetProfileInt(kSection, "Value", 3), 3);
    store.WriteProfileInt(kSection, "Value", 4);
    std::string why;
    EXPECT_FALSE(store.Save(&why));
    EXPECT_EQ(why, (home.Path() / kCompany / "Probe V1.ini").string() +
                       " is not a regular file (a folder)");
    EXPECT_EQ(CountFilesIn(home.Path() / kCompany), 1);
}

// A first save, no settings file there yet, that the disk refuses: the reason is the write's.
TEST(ProfileStoreSave, AFirstSaveThatCannotBeWrittenSaysWhy) {
    ScopedConfigHome home;
    ProfileStore store(kCompany, kTitle);
    for (int i = 0; i < 300; ++i) store.WriteProfileInt(kSection, "Value" + std::to_string(i), i);
    std::string why;
    {
        // As on a full disk: the write fails with EFBIG past the limit, its signal ignored.
        const auto oldAction = signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const rlimit lowered{1024, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
        EXPECT_FALSE(store.Save(&why));
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldAction);
    }
    EXPECT_EQ(why, "cannot write " + store.Path()->string() + ": File too large");
    EXPECT_FALSE(fs::exists(*store.Path()));
}

// Runs a save in a child process whose file-size limit stops its writing after limitBytes;
// with the default action of the limit signal the child dies there, like a crash; with the
// signal ignored the write fails and the save must report it. Returns the child's status.
int SaveInChild(const ProfileStore& store, rlim_t limitBytes, bool dieAtLimit) {
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit size{limitBytes, limitBytes};
        setrlimit(RLIMIT_FSIZE, &size);
        signal(SIGXFSZ, dieAtLimit ? SIG_DFL : SIG_IGN);
        _exit(store.Save() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(ProfileStoreSave, InterruptedSaveLeavesTheOldFileOrTheNewOneNeverATornOne) {
    ScopedConfigHome home;
    ProfileStore oldStore(kCompany, kTitle);
    ProfileStore newStore(kCompany, kTitle);
    for (int i = 0; i < 300; ++i) {
        oldStore.WriteProfileInt(kSection, "Value" + std::to_string(i), i);
        newStore.WriteProfileInt(kSection, "Value" + std::to_string(i), 1'000'000 + i);
    }
    ASSERT_TRUE(newStore.Save());
    const fs::path file = *newStore.Path();
    const std::string newText = ReadFile(file);
    ASSERT_TRUE(oldStore.Save());
    const std::string oldText = ReadFile(file);

    const rlim_t size = newText.size();
    struct Case {
        rlim_t limit;
        bool dieAtLimit;
        bool completes;
    };
    const Case cases[] = {
        {0, true, false},        {1, true, false},         {size / 2, true, false},
        {size - 1, true, false}, {size / 2, false, false}, {size, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " die " << c.dieAtLimit);
        const int filesBefore = CountFilesIn(file.parent_path());
        const int status = SaveInChild(newStore, c.limit, c.dieAtLimit);
        if (c.completes) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(ReadFile(file), newText);
            ASSERT_TRUE(oldStore.Save());
        } else if (c.dieAtLimit) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
            EXPECT_EQ(ReadFile(file), oldText);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
            EXPECT_EQ(ReadFile(file), oldText);
            EXPECT_EQ(CountFilesIn(file.parent_path()), filesBefore);
        }
    }
}

// Names of the folder's entries that look like a save's temporaries of the probe's file.
std::vector<std::string> TemporariesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".Probe V1.ini.")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void MakeOlder(const fs::path& p, int64_t seconds) {
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    const timespec times[2] = {{st.st_atime - seconds, 0}, {st.st_mtime - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// A save killed between creating its temporary and renaming it leaves the temporary (with
// the password in it) beside the settings. The next load or save removes such leftovers once
// they are old enough not to belong to a save in progress, and nothing else.
TEST(ProfileStoreSave, StaleTemporariesOfKilledSavesAreRemovedAtTheNextLoadOrSave) {
    ScopedConfigHome home;
    ProfileStore store(kCompany, kTitle);
    store.WriteProfileString(kSection, "Password", "secret");
    ASSERT_TRUE(store.Save());
    const fs::path dir = store.Path()->parent_path();
    for (int i = 0; i < 2; ++i) {
        const int status = SaveInChild(store, 1, true);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    }
    std::vector<std::string> left = TemporariesIn(dir);
    ASSERT_EQ(left.size(), 2u);
    // Not of our pattern: a shorter suffix, another file's temporary, a folder.
    WriteFile(dir / ".Probe V1.ini.abc", "x");
    WriteFile(dir / ".Other.ini.abcdef", "x");
    fs::create_directory(dir / ".Probe V1.ini.Folder");
    for (const char* name : {".Probe V1.ini.abc", ".Other.ini.abcdef", ".Probe V1.ini.Folder"}) {
        MakeOlder(dir / name, 3600);
    }

    MakeOlder(dir / left[0], platform::kStaleTemporarySeconds + 5);
    {
        const ProfileStore loaded(kCompany, kTitle);
        EXPECT_EQ(loaded.GetProfileString(kSection, "Password", ""), "secret");
    }
    std::vector<std::string> kept = {".Probe V1.ini.Folder", ".Probe V1.ini.abc", left[1]};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(TemporariesIn(dir), kept);
    MakeOlder(dir / left[1], platform::kStaleTemporarySeconds + 5);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(TemporariesIn(dir),
              (std::vector<std::string>{".Probe V1.ini.Folder", ".Probe V1.ini.abc"}));
    EXPECT_TRUE(fs::exists(dir / ".Other.ini.abcdef"));
}

// A store that only reads finds the values a store made to be saved finds, and leaves the
// file and its folder as they are: a temporary of a killed save stays, a file too large to
// read stays where it is, unread and unreported, and its Save writes nothing.
TEST(ProfileStore, AStoreThatOnlyReadsLeavesTheFileAndItsFolderAsTheyAre) {
    ScopedConfigHome home;
    const fs::path file = home.Path() / kCompany / "Probe V1.ini";
    const fs::path temporary = file.parent_path() / ".Probe V1.ini.abcdef";
    for (const bool oversized : {false, true}) {
        SCOPED_TRACE(oversized);
        std::string text = "[v1.0 - test]\nValue=7\n;";
        if (oversized) text.resize(static_cast<size_t>(platform::kMaxProfileBytes + 1), 'x');
        WriteFile(file, text);
        WriteFile(temporary, "x");
        MakeOlder(temporary, platform::kStaleTemporarySeconds + 5);
        testing::internal::CaptureStderr();
        ProfileStore store(kCompany, kTitle, ProfileStore::ReadOnly{});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(store.GetProfileInt(kSection, "Value", -1), oversized ? -1 : 7);
        EXPECT_FALSE(store.Refused().has_value());
        store.WriteProfileInt(kSection, "Value", 8);
        std::string why;
        EXPECT_FALSE(store.Save(&why));
        EXPECT_NE(why.find("only to read"), std::string::npos) << why;
        EXPECT_TRUE(ReadFile(file) == text);  // 1 MiB not printed
        EXPECT_EQ(ReadFile(temporary), "x");
        EXPECT_EQ(CountFilesIn(file.parent_path()), 2);
    }
}

// The local date as the store names a refused file.
std::string Today() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// A settings file is a few kilobytes; a huge one (a mistake or an attack) is not read. It
// holds the user's values all the same: it is moved aside, never overwritten, and a save
// makes a new file in its place.
TEST(ProfileStore, RefusesFilesAboveTheLimitWithTheDefaultsAndKeepsThemAside) {
    ScopedConfigHome home;
    const fs::path file = home.Path() / kCompany / "Probe V1.ini";
    const std::string day = Today();
    struct Case {
        int64_t bytes;
        bool read;
        const char* suffix;  // of the name the refused file is kept under
    };
    for (const Case c : {Case{platform::kMaxProfileBytes, true, ""},
                         Case{platform::kMaxProfileBytes + 1, false, ""},
                         Case{64 << 20, false, "-2"}}) {
        SCOPED_TRACE(c.bytes);
        std::string text = "[v1.0 - test]\nValue=7\n;";
        text.resize(static_cast<size_t>(c.bytes), 'x');
        WriteFile(file, text);
        testing::internal::CaptureStderr();
        ProfileStore store(kCompany, kTitle);
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(store.GetProfileInt(kSection, "Value", -1), c.read ? 7 : -1);
        EXPECT_EQ(logged.find("larger than 1048576 bytes") != std::string::npos, !c.read) << logged;
        ASSERT_EQ(store.Refused().has_value(), !c.read);
        if (c.read) continue;
        const fs::path kept = store.Refused()->keptAs;
        EXPECT_EQ(store.Refused()->file, file);
        if (Today() == day) {
            EXPECT_EQ(kept, file.parent_path() / ("Probe V1.ini.refused-" + day + c.suffix));
        }
        EXPECT_NE(logged.find(kept.string()), std::string::npos) << logged;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(ReadFile(kept), text);
        store.WriteProfileInt(kSection, "Value", 8);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ReadFile(file), "[v1.0 - test]\nValue=8\n");
        EXPECT_EQ(ReadFile(kept), text);
    }
}

// When the refused file cannot be moved aside (every name it could take is taken), or may not
// be (behind a link, which it would leave leading to nothing), it stays where it is and no save
// replaces it.
TEST(ProfileStore, ARefusedFileThatCannotBeMovedAsideIsNeverReplaced) {
    for (const bool behindALink : {false, true}) {
        SCOPED_TRACE(behindALink ? "behind a link" : "every name taken");
        ScopedConfigHome home;
        const fs::path file = home.Path() / kCompany / "Probe V1.ini";
        std::string text = "[v1.0 - test]\nValue=7\n;";
        text.resize(static_cast<size_t>(platform::kMaxProfileBytes + 1), 'x');
        const std::string day = Today();
        if (behindALink) {
            WriteFile(home.Path() / "kept.ini", text);
            fs::create_directories(file.parent_path());
            fs::create_symlink("../kept.ini", file);
        } else {
            WriteFile(file, text);
            const std::string name = "Probe V1.ini.refused-" + day;
            fs::create_directory(file.parent_path() / name);
            for (int n = 2; n <= 100; ++n)
                fs::create_directory(file.parent_path() / (name + "-" + std::to_string(n)));
        }
        const auto before = testsupport::FolderContents(home.Path());
        testing::internal::CaptureStderr();
        ProfileStore store(kCompany, kTitle);
        const std::string logged = testing::internal::GetCapturedStderr();
        if (Today() != day) GTEST_SKIP() << "the date changed while the names were made";
        ASSERT_TRUE(store.Refused());
        EXPECT_TRUE(store.Refused()->keptAs.empty());
        EXPECT_NE(logged.find("could not be moved aside"), std::string::npos) << logged;
        store.WriteProfileInt(kSection, "Value", 8);
        EXPECT_FALSE(store.Save());
        // Nothing moved, nothing replaced, no temporary left behind.
        EXPECT_EQ(testsupport::FolderContents(home.Path()), before);
    }
}

// Many names, found whatever their case; the later of two equal names counts and keeps the
// first one's place in the file. 100 000 short lines stay within the size limit.
TEST(ProfileStore, FindsEveryOneOfManyNamesWhateverTheirCase) {
    ScopedConfigHome home;
    constexpr int kNames = 100000;
    std::string text = "[v1.0 - test]\n";
    for (int i = 0; i < kNames; ++i)
        text += "N" + std::to_string(i) + "=" + std::to_string(i % 10) + "\n";
    text += "[Other]\nn5=five\n[V1.0 - TEST]\nn7=seven\n";
    ASSERT_LE(static_cast<int64_t>(text.size()), platform::kMaxProfileBytes);
    WriteFile(home.Path() / kCompany / "Probe V1.ini", text);
    ProfileStore store(kCompany, kTitle);
    for (int i = 0; i < kNames; i += 997) {
        if (i == 7) continue;
        EXPECT_EQ(store.GetProfileInt(kSection, "n" + std::to_string(i), -1), i % 10) << i;
    }
    EXPECT_EQ(store.GetProfileString(kSection, "N7", ""), "seven");
    EXPECT_EQ(store.GetProfileString("OTHER", "N5", ""), "five");
    EXPECT_EQ(store.GetProfileInt(kSection, "N" + std::to_string(kNames), -1), -1);
    ASSERT_TRUE(store.Save());
    const std::string saved = ReadFile(*store.Path());
    EXPECT_NE(saved.find("\nN6=6\nN7=seven\nN8=8\n"), std::string::npos);
    EXPECT_EQ(saved.find("n7="), std::string::npos);
}

}  // namespace
