/*
 * Reads and writes the fields of the slot table at the fixed offsets listed in slot_table.h, using
 * 4-byte memcpy so that nothing depends on the mapping's alignment. Attach maps shared or private
 * memory and fills a new mapping with Initialise. Every other member works in place on the mapped
 * bytes.
 */
#include "engine/receiver/usblib/slot_table.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "platform/process.h"

namespace tolvaneusb {

// Record copies a slot's 40 bytes straight into a TolvaneSlotRecord, so the record must be exactly
// the name, index and in-use fields.
static_assert(sizeof(TolvaneSlotRecord) == CUsbSlotTable::kSlotBytes);

std::string CUsbSlotTable::DefaultName() {
    return "/tolvaneusbmemfilemap-" + std::to_string(platform::CurrentUserId());
}

std::unique_ptr<CUsbSlotTable> CUsbSlotTable::Attach(const std::string& name, std::string& error) {
    std::unique_ptr<platform::SharedMemory> memory =
        name.empty() ? platform::SharedMemory::OpenPrivate(kBytes, Initialise, error)
                     : platform::SharedMemory::Open(name, kBytes, Initialise, error);
    if (!memory) return nullptr;
    return std::unique_ptr<CUsbSlotTable>(new CUsbSlotTable(std::move(memory)));
}

// Runs for a new mapping: every byte is zeroed, each slot's index field is set to its number, and
// the creating process's id is recorded.
void CUsbSlotTable::Initialise(unsigned char* bytes) {
    std::memset(bytes, 0, kBytes);
    for (int s = 0; s < kSlots; ++s) {
        const std::int32_t index = s;
        std::memcpy(bytes + kSlotBytes * s + kNameBytes, &index, 4);
    }
    const std::int32_t creator = platform::CurrentProcessId();
    std::memcpy(bytes + kCreatorOffset, &creator, 4);
}

std::int32_t CUsbSlotTable::Int(std::size_t offset) const {
    assert(offset + 4 <= kBytes);
    std::int32_t v;
    std::memcpy(&v, memory_->Data() + offset, 4);
    return v;
}

void CUsbSlotTable::SetInt(std::size_t offset, std::int32_t value) {
    assert(offset + 4 <= kBytes);
    std::memcpy(memory_->Data() + offset, &value, 4);
}

void CUsbSlotTable::ReclaimDeadOwners() {
    for (int s = 0; s < kSlots; ++s)
        if (InUse(s) && !platform::ProcessExists(Owner(s))) Free(s);
}

int CUsbSlotTable::FirstFreeSlot() const {
    for (int s = 0; s < kSlots; ++s)
        if (!InUse(s)) return s;
    return -1;
}

// The in-use field sits after the name and the index: for slot 2 it is at offset 80 + 32 + 4 =
// 116.
bool CUsbSlotTable::InUse(int slot) const { return Int(kSlotBytes * slot + kNameBytes + 4) != 0; }

std::int32_t CUsbSlotTable::Owner(int slot) const { return Int(kOwnerOffset + 4 * slot); }

void CUsbSlotTable::Mark(int slot, std::int32_t pid) {
    SetInt(kSlotBytes * slot + kNameBytes + 4, 1);
    SetInt(kOwnerOffset + 4 * slot, pid);
}

void CUsbSlotTable::Free(int slot) {
    SetInt(kSlotBytes * slot + kNameBytes + 4, 0);
    SetInt(kOwnerOffset + 4 * slot, 0);
}

bool CUsbSlotTable::Enumerated() const { return Int(kEnumeratedOffset) != 0; }

void CUsbSlotTable::SetEnumerated() { SetInt(kEnumeratedOffset, 1); }

void CUsbSlotTable::SetName(int slot, std::string_view name) {
    unsigned char* field = memory_->Data() + kSlotBytes * slot;
    // At most 31 bytes are kept, so the 32-byte field always ends in a NUL; a longer name is cut
    // short.
    const std::size_t n = std::min(name.size(), kNameBytes - 1);
    std::memset(field, 0, kNameBytes);
    std::memcpy(field, name.data(), n);
}

TolvaneSlotRecord CUsbSlotTable::Record(int slot) const {
    TolvaneSlotRecord record;
    std::memcpy(&record, memory_->Data() + kSlotBytes * slot, kSlotBytes);
    record.name[kNameBytes - 1] = '\0';  // another process's bytes: never trust the terminator
    return record;
}

std::int32_t CUsbSlotTable::CreatorPid() const { return Int(kCreatorOffset); }

}  // namespace tolvaneusb
