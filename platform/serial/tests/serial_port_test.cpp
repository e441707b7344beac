#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial/serial_port.h"

namespace {

using platform::serial::SerialPort;

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tolvane-serial-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

int ReadAll(SerialPort& port, std::vector<std::uint8_t>& got, size_t want) {
    for (int tries = 0; tries < 200 && got.size() < want; ++tries) {
        std::uint8_t buf[16];
        const int n = port.Read(buf, sizeof buf, 20);
        if (n < 0) return -1;
        got.insert(got.end(), buf, buf + n);
    }
    return static_cast<int>(got.size());
}

TEST(SerialPort, PublishedPtyCarriesBytesBothWaysAcrossClients) {
    ScratchFolder dir;
    const std::string link = dir / "tolvane-vcom10";
    SerialPort port;
    ASSERT_TRUE(port.OpenPty(link));
    ASSERT_TRUE(std::filesystem::is_symlink(link));

    for (int client = 0; client < 2; ++client) {
        const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        const std::uint8_t out[] = {0xFE, 0xFE, 0xE1, 0x11, 0xFD, 0x00, 0x0D, 0x0A};
        ASSERT_EQ(::write(fd, out, sizeof out), static_cast<ssize_t>(sizeof out));
        std::vector<std::uint8_t> got;
        // Raw mode: no byte is translated, none is echoed back to the client.
        ASSERT_EQ(ReadAll(port, got, sizeof out), static_cast<int>(sizeof out));
        EXPECT_EQ(got, std::vector<std::uint8_t>(out, out + sizeof out));

        const std::uint8_t reply[] = {0x0A, 0xFB, 0x0D};
        EXPECT_EQ(port.Write(reply, sizeof reply), 3);
        std::uint8_t back[3] = {};
        ASSERT_EQ(::read(fd, back, 3), 3);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + 3), std::vector<std::uint8_t>(reply, reply + 3));
        ::close(fd);
        // The line stays up after the client left: a read just times out.
        std::uint8_t none[4];
        EXPECT_EQ(port.Read(none, sizeof none, 20), 0);
    }
    port.Close();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

// The reader of a line waits long; closing its owner must not wait with it.
TEST(SerialPort, WakeReaderEndsAWaitingReadOrTheNextOne) {
    ScratchFolder dir;
    SerialPort port;
    ASSERT_TRUE(port.OpenPty(dir / "tolvane-vcom11"));
    constexpr int kHalfAnHourMs = 1800 * 1000;
    std::uint8_t buf[8];
    int waited = -2;
    std::thread reader([&] { waited = port.Read(buf, sizeof buf, kHalfAnHourMs); });
    port.WakeReader();  // before or during the wait: either way it ends
    reader.join();
    EXPECT_EQ(waited, 0);
    // The wake is used up: bytes that come later are read as ever.
    const int fd = ::open((dir / "tolvane-vcom11").c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    const std::uint8_t out[] = {0xFE, 0xFE, 0xFD};
    ASSERT_EQ(::write(fd, out, sizeof out), 3);
    std::vector<std::uint8_t> got;
    EXPECT_EQ(ReadAll(port, got, sizeof out), 3);
    ::close(fd);
    port.Close();
}

TEST(SerialPort, ReplacesAStaleLinkAndLeavesOtherFilesAlone) {
    ScratchFolder dir;
    const std::string stale = dir / "stale";
    std::filesystem::create_symlink("/dev/pts/does-not-exist", stale);
    SerialPort port;
    ASSERT_TRUE(port.OpenPty(stale));
    EXPECT_EQ(std::filesystem::read_symlink(stale).string(), port.PeerPath());
    port.Close();

    const std::string file = dir / "file";
    std::ofstream(file) << "keep";
    EXPECT_FALSE(port.OpenPty(file));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    // A link that leads anywhere but to a pseudo-terminal is no port's: it stays, and the
    // open says whose place it takes.
    for (const std::string& target : {file, dir / "nothing", std::string("/dev/zero"),
                                     std::string("loop"), std::string("/dev/pts/../zero")}) {
        const std::string link = dir / "loop";
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        EXPECT_FALSE(port.OpenPty(link)) << target;
        EXPECT_EQ(port.OpenFailure(),
                  link + " is taken by a link to " + target + ", which is left as it is");
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), target);
    }
    std::string kept;
    std::ifstream(file) >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST(SerialPort, TheFirstPortKeepsItsLinkUntilItCloses) {
    ScratchFolder dir;
    const std::string link = dir / "vcom";
    SerialPort first;
    SerialPort second;
    ASSERT_TRUE(first.OpenPty(link));
    EXPECT_FALSE(second.OpenPty(link));  // a second port, of this process or another
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), first.PeerPath());
    second.Close();  // never published: the first port's link stays
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), first.PeerPath());
    first.Close();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    ASSERT_TRUE(second.OpenPty(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), second.PeerPath());
}

TEST(SerialPort, WritesWithoutBlockingWhenNobodyReads) {
    ScratchFolder dir;
    SerialPort port;
    ASSERT_TRUE(port.OpenPty(dir / "vcom"));
    std::vector<std::uint8_t> block(4096, 0x55);
    long total = 0;
    for (int i = 0; i < 1000; ++i) {
        const long n = port.Write(block.data(), block.size());
        ASSERT_GE(n, 0);
        total += n;
        if (n < static_cast<long>(block.size())) break;
    }
    EXPECT_LT(total, 1000L * 4096);  // the buffer filled and the write returned short
}

TEST(SerialPort, RefusesWhatIsNotATerminal) {
    SerialPort port;
    EXPECT_FALSE(port.OpenDevice("/dev/null"));
    EXPECT_FALSE(port.OpenDevice("/dev/tolvane-no-such-device"));
    EXPECT_FALSE(port.IsOpen());
    std::uint8_t b[1];
    EXPECT_EQ(port.Read(b, 1, 0), -1);
    EXPECT_EQ(port.Write(b, 1), -1);
}

TEST(SerialPort, OpensATerminalDeviceRaw) {
    ScratchFolder dir;
    SerialPort pty;
    ASSERT_TRUE(pty.OpenPty(dir / "vcom"));
    SerialPort device;  // the peer side is a terminal device like a real serial port
    ASSERT_TRUE(device.OpenDevice(pty.PeerPath()));
    const std::uint8_t b[] = {0x0D, 0x11, 0x13};  // CR, XON, XOFF pass unchanged
    EXPECT_EQ(device.Write(b, 3), 3);
    std::vector<std::uint8_t> got;
    EXPECT_EQ(ReadAll(pty, got, 3), 3);
    EXPECT_EQ(got, std::vector<std::uint8_t>(b, b + 3));
}

}  // namespace
