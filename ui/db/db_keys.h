#pragma once

// Code tables of the HFCC list: transmitter sites and broadcasters, each named by a
// 3-character code, found by binary search.

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A transmitter site.
struct CDbSite {
    std::string name;    // up to 30 characters
    std::string field1;  // 5 characters, shown after the name
    std::string field2;  // 6 characters, shown after field1
};

// A broadcaster.
struct CDbBrc {
    std::string name;  // up to 51 characters
};

// A 3-character code and the record it names (a CDbSite or a CDbBrc, owned by the list
// that owns the key list).
struct CDbKey {
    char code[4] = {0, 0, 0, 0};  // NUL-padded
    const void* record = nullptr;
};

class CDbKeyList {
public:
    static constexpr int kCapacity = 1024;

    // Appends a code (its first 3 characters). False when kCapacity keys are in use.
    bool Add(const void* record, std::string_view code);
    // Orders the keys by code (byte order), as FindCode needs. Keys of equal codes keep
    // their file order.
    void Sort();
    // Index of a key with this code (first 3 characters compared byte by byte), or -1.
    int FindCode(std::string_view code) const;

    int Count() const { return count_; }
    // The key at index 0..Count()-1.
    const CDbKey& Key(int index) const { return keys_[static_cast<std::size_t>(index)]; }

private:
    std::array<CDbKey, kCapacity> keys_{};
    int count_ = 0;
};
