#pragma once
// FakeGui: while alive, message boxes, file dialogs, pop-up menus, web addresses and template
// dialogs' modal loops go to it instead of the user. Each call is recorded; answers are taken
// from the queues in order (an empty queue answers OK, cancel, no item, success), and
// runModal drives a template dialog by id in place of its modal loop.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/boxes.h"

namespace platform::gui::bench {

class FakeGui {
public:
    FakeGui();
    ~FakeGui();
    FakeGui(const FakeGui&) = delete;
    FakeGui& operator=(const FakeGui&) = delete;

    std::vector<MessageBoxCall> boxes;
    std::deque<int> boxAnswers;
    std::vector<FileDialogCall> fileDialogs;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<PopupMenuCall> menus;
    std::deque<int> menuAnswers;
    std::vector<std::string> urls;
    std::function<int(Dialog&)> runModal;  // unset: the dialog is cancelled

private:
    GuiHooks previous_;
};

}  // namespace platform::gui::bench
