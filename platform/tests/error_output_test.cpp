#include "platform/error_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/program_name.h"

namespace {

// Standard error put on a pipe for the test, and put back after.
class ErrorOnAPipe {
public:
    ErrorOnAPipe() {
        saved_ = dup(STDERR_FILENO);
        if (pipe2(ends_, O_CLOEXEC) != 0) return;
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        dup2(ends_[1], STDERR_FILENO);
    }
    ~ErrorOnAPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        for (const int fd : ends_) {
            if (fd >= 0) close(fd);
        }
    }
    // Fills the pipe through a description of the test's own: standard error's keeps its
    // blocking mode.
    void Fill() {
        const int own = open(("/proc/self/fd/" + std::to_string(ends_[1])).c_str(),
                             O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(512, '.');
        while (write(own, block.data(), block.size()) > 0) {
        }
        while (write(own, block.data(), 1) == 1) {
        }
        close(own);
    }
    std::string Read() {
        std::string text;
        char bytes[4096];
        for (ssize_t n; (n = read(ends_[0], bytes, sizeof bytes)) > 0;)
            text.append(bytes, static_cast<std::size_t>(n));
        return text;
    }
    void CloseReader() {
        close(ends_[0]);
        ends_[0] = -1;
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// Lines that a full pipe cannot take are dropped at once and counted, the count is said ahead
// of the first line that goes through again, and a reader that has gone ends nothing.
TEST(WriteErrorLine, DropsWhatStandardErrorCannotTakeAndSaysHowManyOnceItTakesLinesAgain) {
    platform::PrepareStandardStreams();
    platform::SetProgramName("tolvane");
    ErrorOnAPipe pipe;
    pipe.Fill();
    platform::WriteErrorLine("one");
    platform::WriteErrorLine("two");
    const std::string filler = pipe.Read();
    EXPECT_EQ(filler.find("one"), std::string::npos);
    platform::WriteErrorLine("three");
    EXPECT_EQ(pipe.Read(),
              "tolvane: 2 lines dropped before this one: standard error took no more\n"
              "tolvane: three\n");
    platform::WriteErrorLine("four");
    EXPECT_EQ(pipe.Read(), "tolvane: four\n");
    pipe.CloseReader();
    platform::WriteErrorLine("five");
}

}  // namespace
