/*
 * Formats outgoing commands and routes received ones. Each CCmdOverIp registers itself with its
 * table on construction and takes the next free number; its sends go through the table, which puts
 * that number in front and appends "=". Dispatch does the reverse: it reads the number before the
 * first "$" and passes the rest to that object's Execute, whose handlers can use SplitId to get
 * the id.
 */
#include "engine/net/cmd_table.h"

#include <algorithm>
#include <charconv>

#include "engine/net/cmd_args.h"

int CCmdTable::Add(CCmdOverIp* object) {
    // A full table leaves the object with number -1, which Dispatch never selects because it
    // accepts only 0..count_-1.
    if (count_ == kMaxObjects) return -1;
    objects_[static_cast<std::size_t>(count_)] = object;
    return count_++;
}

int CCmdTable::SendCommand(int object, std::string_view text) {
    if (link_ == nullptr) return 0;
    char buffer[kCommandCapacity];
    char* const end = buffer + kCommandCapacity;
    // An int takes at most 11 characters, so the number always fits the 128-byte buffer.
    char* p = std::to_chars(buffer, end, object).ptr;
    // The senders' texts are at most 80 characters; the number takes at most 11.
    if (static_cast<std::size_t>(end - p) < text.size() + 2) return 0;
    *p++ = '$';
    p = std::copy(text.begin(), text.end(), p);
    *p++ = '=';
    return link_->SendCommand(std::string_view(buffer, static_cast<std::size_t>(p - buffer)));
}

int CCmdTable::Dispatch(std::string_view text) {
    const auto cut = text.find('$');
    if (cut == std::string_view::npos) return 0;
    int object = 0;
    if (!cmdargs::ParseInt(text.substr(0, cut), object)) return 0;
    // Negative numbers, and numbers of objects never added, are refused here before the array is
    // indexed.
    if (object < 0 || object >= count_) return 0;
    return objects_[static_cast<std::size_t>(object)]->Execute(text.substr(cut + 1));
}

CCmdOverIp::CCmdOverIp(CCmdTable* table) : table_(table), number_(table->Add(this)) {}

int CCmdOverIp::SendCommand(std::string_view text) { return table_->SendCommand(number_, text); }

bool CCmdOverIp::SplitId(std::string_view text, int& id, std::string_view& arguments) {
    const auto cut = text.find('$');
    if (cut == std::string_view::npos) return false;
    if (!cmdargs::ParseInt(text.substr(0, cut), id)) return false;
    arguments = text.substr(cut + 1);
    return true;
}
