#include "platform/net/resolve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "platform/net/ipv4.h"
#include "testsupport/time_scale.h"

namespace {

using namespace std::chrono_literals;

// Only names the resolver answers without a name server, so the test never waits on one.
TEST(ResolveIpv4, GivesTheAddressOfADottedQuadAndNothingForAnEmptyName) {
    const auto address = platform::ResolveIpv4("127.0.0.9");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(platform::Ipv4Text(*address), "127.0.0.9");
    EXPECT_FALSE(platform::ResolveIpv4("").has_value());
}

// What a lookup hands back, waited for.
struct Answer {
    std::mutex lock;
    std::condition_variable came;
    bool called = false;
    std::optional<std::uint32_t> address;

    platform::Ipv4Found Found() {
        return [this](std::optional<std::uint32_t> a) {
            const std::lock_guard<std::mutex> hold(lock);
            called = true;
            address = a;
            came.notify_all();
        };
    }
    bool Called() {
        const std::lock_guard<std::mutex> hold(lock);
        return called;
    }
    bool Wait() {
        std::unique_lock<std::mutex> hold(lock);
        return came.wait_for(hold, testsupport::Scaled(10s), [this] { return called; });
    }
};

// A numeric address and an empty name answer before the constructor returns; a name answers
// later, with what ResolveIpv4 gives (localhost, from the hosts file, asks no name server).
TEST(Ipv4Lookup, AnswersAsResolveIpv4Does) {
    const struct {
        const char* host;
        bool atOnce;
    } kCases[] = {{"127.0.0.9", true}, {"", true}, {"localhost", false}};
    for (const auto& c : kCases) {
        Answer answer;
        platform::Ipv4Lookup lookup(c.host, answer.Found());
        if (c.atOnce) {
            EXPECT_TRUE(answer.Called()) << c.host;
        }
        ASSERT_TRUE(answer.Wait()) << c.host;
        EXPECT_EQ(answer.address, platform::ResolveIpv4(c.host)) << c.host;
    }
}

// A lookup that never ends (the resolver reads a host-alias file that is a FIFO no one
// writes) is abandoned at once: its destruction waits for nothing, and it never answers.
TEST(Ipv4Lookup, OneThatNeverEndsIsAbandonedAtOnce) {
    std::string folder = (std::filesystem::temp_directory_path() / "tolvane-lookup-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/aliases";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("HOSTALIASES", fifo.c_str(), 1);

    Answer answer;
    auto lookup = std::make_unique<platform::Ipv4Lookup>("hangs", answer.Found());
    // Open for writing once the resolver has it open for reading; held open, the resolver's
    // read then waits for ever.
    int writer = -1;
    const auto until = std::chrono::steady_clock::now() + testsupport::Scaled(10s);
    while (writer < 0 && !answer.Called() && std::chrono::steady_clock::now() < until) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(5ms);
    }
    unsetenv("HOSTALIASES");
    if (writer < 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "this system's resolver does not read HOSTALIASES for a bare name";
    }
    auto abandoned = std::async(std::launch::async, [&] { lookup.reset(); });
    EXPECT_EQ(abandoned.wait_for(testsupport::Scaled(10s)), std::future_status::ready);
    // The resolver goes on, unseen, once it reads the end of the file.
    close(writer);
    abandoned.wait();
    EXPECT_FALSE(answer.Called());
    std::filesystem::remove_all(folder);
}

}  // namespace
