// Processes sharing the slot table: each child process runs the library on a simulator of
// its own with nine receivers, so its slot index picks a receiver that exists.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/receiver/usblib/firmware_image.h"
#include "engine/receiver/usblib/library.h"
#include "engine/receiver/usblib/slot_table.h"
#include "platform/shared_memory.h"
#include "platform/usb/sim_receiver.h"

namespace tolvaneusb {
namespace {

constexpr int kInitFailed = -1;
constexpr int kOpenFailed = -2;

// A child process that initialises the library, opens its receiver, reports the slot and
// then waits for "c" (close, report again) or for its end.
class Child {
public:
    Child(const std::string& table, int gate = -1) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            // Keep only this child's own pipe ends: an inherited end of another child's
            // pipe would keep that child from ever seeing its input close.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != up[1] && fd != down[0] && fd != gate) close(fd);
            char go;
            if (gate >= 0 && read(gate, &go, 1) != 1) _exit(3);
            _exit(Run(table, up[1], down[0]));
        }
        close(up[1]);
        close(down[0]);
        fromChild_ = up[0];
        toChild_ = down[1];
    }
    ~Child() {
        if (pid_ > 0) {
            close(toChild_);  // the child sees the end of its input and leaves
            int status;
            waitpid(pid_, &status, 0);
        }
        close(fromChild_);
    }

    int Report() {
        int value = -100;
        if (read(fromChild_, &value, sizeof value) != sizeof value) return -100;
        return value;
    }
    void Send(char c) { EXPECT_EQ(write(toChild_, &c, 1), 1); }
    void Kill() {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static int Run(const std::string& table, int up, int down) {
        platform::SimReceiverOptions sim;
        sim.deviceCount = 9;
        sim.firmware = BuiltInFirmwareSegments();
        LibraryOptions options;
        options.backend = std::make_shared<platform::SimReceiver>(sim);
        options.tableName = table;
        int slot = kInitFailed;
        if (LibraryInit(options, nullptr) == 1) slot = tolvaneusb::Open() == 1 ? CurrentSlot() : kOpenFailed;
        if (write(up, &slot, sizeof slot) != sizeof slot) return 1;
        char c;
        while (read(down, &c, 1) == 1) {
            if (c == 'c') {
                tolvaneusb::Close();
                const int done = 0;
                if (write(up, &done, sizeof done) != sizeof done) return 1;
            }
        }
        LibraryFree();
        return 0;
    }

    pid_t pid_ = -1;
    int fromChild_ = -1;
    int toChild_ = -1;
};

class SlotTable : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = "/tolvane-slots-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        platform::RemoveSharedMemory(name_);
    }
    void TearDown() override { platform::RemoveSharedMemory(name_); }
    std::string name_;
};

TEST_F(SlotTable, ProcessesTakeSlotsInOrderAndTheNinthFails) {
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < CUsbSlotTable::kSlots; ++i) {
        children.push_back(std::make_unique<Child>(name_));
        EXPECT_EQ(children.back()->Report(), i);
    }
    Child ninth(name_);
    EXPECT_EQ(ninth.Report(), kInitFailed);

    // A close frees the slot for the next process.
    children[3]->Send('c');
    EXPECT_EQ(children[3]->Report(), 0);
    Child next(name_);
    EXPECT_EQ(next.Report(), 3);
}

TEST_F(SlotTable, SlotOfAKilledProcessIsTakenAgain) {
    Child first(name_);
    ASSERT_EQ(first.Report(), 0);
    Child second(name_);
    ASSERT_EQ(second.Report(), 1);
    first.Kill();
    Child third(name_);
    EXPECT_EQ(third.Report(), 0);
}

TEST_F(SlotTable, RacingProcessesNeverShareASlot) {
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < CUsbSlotTable::kSlots; ++i) children.push_back(std::make_unique<Child>(name_, gate[0]));
    const std::string go(CUsbSlotTable::kSlots, 'g');
    ASSERT_EQ(write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    std::set<int> slots;
    for (auto& c : children) slots.insert(c->Report());
    close(gate[0]);
    close(gate[1]);
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SlotTable, NewTableHasItsIndicesAndItsCreator) {
    std::string error;
    auto table = CUsbSlotTable::Attach(name_, error);
    ASSERT_TRUE(table) << error;
    auto hold = table->Hold();
    EXPECT_EQ(table->CreatorPid(), getpid());
    EXPECT_FALSE(table->Enumerated());
    for (int s = 0; s < CUsbSlotTable::kSlots; ++s) {
        const auto r = table->Record(s);
        EXPECT_EQ(r.index, s);
        EXPECT_EQ(r.inUse, 0);
        EXPECT_STREQ(r.name, "");
    }
    // Names are cut to the field, terminator included.
    table->SetName(2, std::string(40, 'x'));
    EXPECT_EQ(std::string(table->Record(2).name), std::string(31, 'x'));
}

}  // namespace
}  // namespace tolvaneusb
