/*
 * Keeps up to 1024 code keys in a fixed array. Add appends them in file order, Sort orders them by
 * their three code bytes, and FindCode binary-searches that order. Sort must therefore run after
 * the last Add and before any lookup.
 */
#include "ui/db/db_keys.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

void CopyCode(char (&dest)[4], std::string_view code) {
    // Clearing first pads short codes with NUL: "AB" is stored as A, B, 0, 0, while "ABCD" keeps
    // only "ABC".
    std::memset(dest, 0, sizeof dest);
    std::memcpy(dest, code.data(), std::min<std::size_t>(code.size(), 3));
}

}  // namespace

bool CDbKeyList::Add(const void* record, std::string_view code) {
    if (count_ >= kCapacity) return false;
    CDbKey& key = keys_[static_cast<std::size_t>(count_++)];
    CopyCode(key.code, code);
    key.record = record;
    return true;
}

void CDbKeyList::Sort() {
    std::stable_sort(keys_.begin(), keys_.begin() + count_, [](const CDbKey& a, const CDbKey& b) {
        return std::memcmp(a.code, b.code, 3) < 0;
    });
}

int CDbKeyList::FindCode(std::string_view code) const {
    char wanted[4];
    CopyCode(wanted, code);
    int lo = 0, hi = count_ - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int order = std::memcmp(keys_[static_cast<std::size_t>(mid)].code, wanted, 3);
        // Among equal codes, the search returns whichever one it reaches first, which need not be
        // the earliest in the file.
        if (order == 0) return mid;
        if (order < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}
