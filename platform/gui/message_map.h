#pragma once
// A window's message map: an ordered table of (command id, command id range, command id with
// a notification code, or message number) -> handler. The first entry that matches serves the
// message; later entries for the same id are never reached.
//
// Command entries (Command, CommandRange) match the clicked code 0 only, as buttons send it;
// other notification codes need a Notify entry with that code.

#include <functional>
#include <optional>
#include <vector>

#include "platform/gui/wnd_types.h"

namespace platform::gui {

class MessageMap {
public:
    MessageMap& Command(int id, std::function<void()> fn);
    MessageMap& CommandRange(int firstId, int lastId, std::function<void(int id)> fn);
    MessageMap& Notify(int id, int code, std::function<void()> fn);
    MessageMap& Message(unsigned msg, std::function<LResult(WParam, LParam)> fn);

    // True when an entry served the command.
    bool DispatchCommand(int id, int code) const;
    // The result of the serving entry, or nothing when no entry matches.
    std::optional<LResult> DispatchMessage(unsigned msg, WParam wp, LParam lp) const;

    bool Empty() const { return entries_.empty(); }

private:
    enum class Kind { kCommand, kRange, kNotify, kMessage };
    struct Entry {
        Kind kind;
        int first = 0;
        int last = 0;
        int code = 0;
        unsigned msg = 0;
        std::function<void(int)> onCommand;
        std::function<LResult(WParam, LParam)> onMessage;
    };
    std::vector<Entry> entries_;
};

}  // namespace platform::gui
