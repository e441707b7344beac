/*
 * Builds a window's ordered handler table through chained calls and finds the first entry that
 * matches. Command, CommandRange and Notify entries all store an id range and a notification code,
 * and handlers without arguments are wrapped so every command handler is called with the id. Both
 * Dispatch methods scan in insertion order.
 */
#include "platform/gui/message_map.h"

#include <utility>

namespace platform::gui {

MessageMap& MessageMap::Command(int id, std::function<void()> fn) {
    entries_.push_back({Kind::kCommand, id, id, kBnClicked, 0, [f = std::move(fn)](int) { f(); }, {}});
    return *this;
}

MessageMap& MessageMap::CommandRange(int firstId, int lastId, std::function<void(int id)> fn) {
    entries_.push_back({Kind::kRange, firstId, lastId, kBnClicked, 0, std::move(fn), {}});
    return *this;
}

MessageMap& MessageMap::Notify(int id, int code, std::function<void()> fn) {
    entries_.push_back({Kind::kNotify, id, id, code, 0, [f = std::move(fn)](int) { f(); }, {}});
    return *this;
}

MessageMap& MessageMap::Message(unsigned msg, std::function<LResult(WParam, LParam)> fn) {
    entries_.push_back({Kind::kMessage, 0, 0, 0, msg, {}, std::move(fn)});
    return *this;
}

bool MessageMap::DispatchCommand(int id, int code) const {
    for (const Entry& e : entries_) {
        // Message entries have no onCommand, so they are skipped here. A range matches
        // inclusively: an entry for 100..104 serves id 102.
        if (e.kind == Kind::kMessage || e.code != code || id < e.first || id > e.last) continue;
        e.onCommand(id);
        return true;
    }
    return false;
}

std::optional<LResult> MessageMap::DispatchMessage(unsigned msg, WParam wp, LParam lp) const {
    for (const Entry& e : entries_)
        if (e.kind == Kind::kMessage && e.msg == msg) return e.onMessage(wp, lp);
    return std::nullopt;
}

}  // namespace platform::gui
