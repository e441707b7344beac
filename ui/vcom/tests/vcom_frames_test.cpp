/*
 * Checks the port's framing and its reporting of write failures through a LinelessPort. It covers
 * frames split at any byte, arbitrary addresses, noise before a start, frames at and over the size
 * limit, an unterminated frame, and short or failed writes. A fixture then drives the
 * recording-start command against a fresh temporary folder, checking which names reach
 * StartRecording and that no file is ever created.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ui/vcom/tests/vcom_exchange.h"

namespace {

using namespace ui::vcom;
using namespace ui::vcom::testing;

// Echo and answer of a 0x19 request from E0 to E1.
Bytes IdentificationExchange(std::uint8_t to = 0xE1, std::uint8_t from = 0xE0) {
    // The echo keeps the request's addresses, and the answer carrying kIdentification swaps them.
    Bytes e = Frame({0x19}, to, from);
    const Bytes r = Frame({0x19, kIdentification}, from, to);
    e.insert(e.end(), r.begin(), r.end());
    return e;
}

TEST(VComFrames, FramesSplitAtEveryByteAreAnsweredOnce) {
    const Bytes frame = Frame({0x19});
    // cut runs from 0 to the frame size, so an empty first or last feed is covered too.
    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
        FakeVComOwner owner;
        LinelessPort port(owner);
        port.Feed(Bytes(frame.begin(), frame.begin() + cut));
        port.Feed(Bytes(frame.begin() + cut, frame.end()));
        EXPECT_EQ(port.written, IdentificationExchange()) << cut;
    }
    FakeVComOwner owner;  // one byte at a time
    LinelessPort port(owner);
    for (std::uint8_t b : frame) port.Feed({b});
    EXPECT_EQ(port.written, IdentificationExchange());
}

TEST(VComFrames, AnswersAnyAddressWithTheAddressesSwapped) {
    FakeVComOwner owner;
    LinelessPort port(owner);
    port.Feed(Frame({0x19}, 0x5A, 0x01));
    EXPECT_EQ(port.written, IdentificationExchange(0x5A, 0x01));
}

TEST(VComFrames, SkipsNoiseAndBrokenStarts) {
    FakeVComOwner owner;
    LinelessPort port(owner);
    // 0xFE followed by 0x33 is not a start, and the trailing FE pairs with the first byte of the
    // next feed.
    port.Feed({0x00, 0xFD, 0x19, 0xFE, 0x33, 0xFE});  // noise, a lone FE, then a start
    port.Feed({0xFE, 0xE1, 0xE0, 0x19, 0xFD});
    EXPECT_EQ(port.written, IdentificationExchange());
    port.written.clear();
    // This is FE FE E1 E0 FD, with no command byte.
    port.Feed(Frame({}));  // a frame without a command byte is dropped
    EXPECT_TRUE(port.written.empty());
}

TEST(VComFrames, DropsAnOverlongFrameAndAnswersTheNext) {
    for (std::size_t dataBytes : {kMaxFrameBytes, kMaxFrameBytes + 8}) {
        FakeVComOwner owner;
        LinelessPort port(owner);
        Bytes body{0x19};
        body.resize(dataBytes, 0x11);  // command and data: exactly the most, or 140 bytes
        port.Feed(Frame(body));
        if (dataBytes == kMaxFrameBytes) {
            // The echo is the body plus 5 framing bytes; the answer, 0x19 plus one data byte, is 7
            // once framed.
            EXPECT_EQ(port.written.size(), body.size() + 5 + 7) << "the largest frame is answered";
        } else {
            EXPECT_TRUE(port.written.empty());
        }
        port.written.clear();
        port.Feed(Frame({0x19}));
        // After a drop, the next frame is answered normally.
        EXPECT_EQ(port.written, IdentificationExchange()) << dataBytes;
    }
}

TEST(VComFrames, AnUnterminatedFrameIsNeverAnswered) {
    FakeVComOwner owner;
    LinelessPort port(owner);
    port.Feed({0xFE, 0xFE, 0xE1, 0xE0, 0x19});
    EXPECT_TRUE(port.written.empty());
    // Without its FD the next start is data of the open frame, which then ends once.
    port.Feed({0xFE, 0xFE, 0xE1, 0xE0, 0x19, 0xFD});
    // The echo carries the second start's bytes as data after the 0x19.
    Bytes expected = Frame({0x19, 0xFE, 0xFE, 0xE1, 0xE0, 0x19});
    const Bytes reply = Frame({0x19, kIdentification}, 0xE0, 0xE1);
    expected.insert(expected.end(), reply.begin(), reply.end());
    EXPECT_EQ(port.written, expected);
}

TEST(VComFrames, AFailedWriteShowsOneBoxUntilAWriteSucceeds) {
    FakeVComOwner owner;
    LinelessPort port(owner);
    port.writeFails = true;
    // Both frames fail their writes, but only the first raises a box.
    port.Feed(Frame({0x19}));
    port.Feed(Frame({0x19}));
    EXPECT_EQ(port.errors, std::vector<std::string>{"Vcom write error in EchoCmd"});
    port.writeFails = false;
    // A successful write re-arms the box.
    port.Feed(Frame({0x19}));
    port.writeFails = true;
    // Command 0x00 writes nothing, so there is no failed write and no box.
    port.Feed(Frame({0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));  // nothing written: no box
    // The echo of 0x03 fails, which gives the second box.
    port.Feed(Frame({0x03}));
    EXPECT_EQ(port.errors, (std::vector<std::string>{"Vcom write error in EchoCmd", "Vcom write error in EchoCmd"}));
}

TEST(VComFrames, AReplyThatFailsAloneNamesTheReply) {
    FakeVComOwner owner;
    int writes = 0;
    std::vector<std::string> errors;
    VCom vcom(owner, VComHooks{[](const std::function<void()>& fn) { fn(); return true; },
                               [&](const std::string& text) { errors.push_back(text); },
                               [&](const std::uint8_t*, std::size_t n) -> long {
                                   // The second write, the reply after the echo, reports 1 byte
                                   // out of n, which counts as a failure.
                                   return ++writes == 2 ? 1 : static_cast<long>(n);
                               }});
    const Bytes f = Frame({0x19});
    vcom.OnBytes(f.data(), f.size());
    EXPECT_EQ(errors, std::vector<std::string>{"Vcom write error in Reply Data"});
}

class RecordingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of
        // pattern.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-rec-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        owner_.recordings = folder_.string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Sends 0x70 0x02 with the name's bytes (terminated when asked) and gives the status.
    std::uint8_t Start(const std::string& name, bool terminated = true) {
        // A new port per call on the shared owner, so calls accumulate across Start calls.
        LinelessPort port(owner_);
        Bytes body{0x70, 0x02};
        body.insert(body.end(), name.begin(), name.end());
        if (terminated) body.push_back(0x00);
        port.Feed(Frame(body));
        const std::size_t echo = Frame(body).size();
        // The answer frame is six bytes: FE FE, two addresses, the status and FD. The status
        // therefore sits at echo + 4, and any other length returns 0.
        if (port.written.size() != echo + 6) return 0;
        return port.written[echo + 4];
    }

    std::filesystem::path folder_;
    FakeVComOwner owner_;
};

TEST_F(RecordingsFolder, StartsWithABareNewNameAndLeavesNoFileBehind) {
    EXPECT_EQ(Start("night"), kOk);
    EXPECT_EQ(Start("nuit d\xC3\xA9t\xC3\xA9 \xE2\x80\x94 40m"), kOk);  // UTF-8 text
    EXPECT_EQ(owner_.calls, (std::vector<std::string>{"StartRecording " + (folder_ / "night").string(),
                                                      "StartRecording " + (folder_ / "nuit d\xC3\xA9t\xC3\xA9 \xE2\x80\x94 40m").string()}));
    // The names reach StartRecording only as paths, and no file exists in the folder afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(RecordingsFolder, RefusesNamesThatAreNotBareOrNotNew) {
    // An existing file and an existing folder make those two names not new.
    std::ofstream(folder_ / "taken") << "keep me";
    std::filesystem::create_directory(folder_ / "sub");
    struct NameCase {
        std::string name;
        bool terminated;
    };
    const NameCase cases[] = {
        {"sub/night", true}, {"../night", true}, {"/tmp/night", true}, {"..", true},
        {".", true},         {"night", false},   {"taken", true},      {"sub", true},
        {"", true},
        // Control characters, and bytes that are not UTF-8 text.
        {"rec\x01.wav", true}, {"rec\xFF.wav", true}, {"a\tb", true}, {"night\n", true},
        {"del\x7F", true}, {"c1\xC2\x85", true}, {"cut\xC3", true}, {"long\xC0\xAE", true},
        {"surrogate\xED\xA0\x80", true},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(Start(c.name, c.terminated), kNg) << c.name;
    }
    // No refused name reaches StartRecording.
    EXPECT_TRUE(owner_.calls.empty());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder_)) ++entries;
    EXPECT_EQ(entries, 2u) << "only the file and folder the test made";
    std::ifstream in(folder_ / "taken");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
    // ../night left nothing beside the temporary folder.
    EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "night"));
}

TEST_F(RecordingsFolder, RefusesInFileModeAndReportsAFailedStart) {
    owner_.status.FileMode = 1;
    // Refused in file mode before StartRecording is called.
    EXPECT_EQ(Start("night"), kNg);
    owner_.status.FileMode = 0;
    owner_.recordingResult = 0;
    EXPECT_EQ(Start("night"), kNg);
    // Only the second start reached StartRecording, and its zero result gives NG.
    EXPECT_EQ(owner_.calls.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
