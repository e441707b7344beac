#pragma once

// The table of receiver slots that every process of the library shares (one per user):
//
//   offset      size  field
//   0 + 40 s    32    slot s (0..7): receiver name, NUL-terminated (set by the enumeration)
//   32 + 40 s   4     slot s: its index (= s)
//   36 + 40 s   4     slot s: in use (1 while a process has the receiver open)
//   320         4     enumerated (1 once an enumeration has run)
//   324         4     process id of the process that created the table
//   328 + 4 s   4     slot s: process id of the process that marked it in use
//
// The owner ids let a slot whose process has died be taken again. Every read and write
// happens under the table's lock (CUsbSlotTable::Hold).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/receiver/usblib/tolvaneusb.h"
#include "platform/shared_memory.h"

namespace tolvaneusb {

class CUsbSlotTable {
public:
    static constexpr int kSlots = 8;
    static constexpr std::size_t kSlotBytes = 40;
    static constexpr std::size_t kNameBytes = 32;
    static constexpr std::size_t kEnumeratedOffset = 320;
    static constexpr std::size_t kCreatorOffset = 324;
    static constexpr std::size_t kOwnerOffset = 328;
    static constexpr std::size_t kBytes = kOwnerOffset + 4 * kSlots;

    // The per-user name of the shared table.
    static std::string DefaultName();

    // Attaches to the table `name` ("/..."), creating and filling it when it is new; an
    // empty name gives a table this process alone sees. Null, with `error` set, on failure.
    static std::unique_ptr<CUsbSlotTable> Attach(const std::string& name, std::string& error);

    // Holds the table's lock (across processes) for a scope.
    platform::SharedMemoryLock Hold() { return platform::SharedMemoryLock(*memory_); }

    // The calls below expect the lock held.
    // Frees every slot marked in use by a process that no longer exists.
    void ReclaimDeadOwners();
    int FirstFreeSlot() const;  // -1 when all are in use
    bool InUse(int slot) const;
    std::int32_t Owner(int slot) const;
    void Mark(int slot, std::int32_t pid);
    void Free(int slot);
    bool Enumerated() const;
    void SetEnumerated();
    void SetName(int slot, std::string_view name);
    TolvaneSlotRecord Record(int slot) const;
    std::int32_t CreatorPid() const;

private:
    explicit CUsbSlotTable(std::unique_ptr<platform::SharedMemory> memory) : memory_(std::move(memory)) {}
    static void Initialise(unsigned char* bytes);
    std::int32_t Int(std::size_t offset) const;
    void SetInt(std::size_t offset, std::int32_t value);

    std::unique_ptr<platform::SharedMemory> memory_;
};

}  // namespace tolvaneusb
