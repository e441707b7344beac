/*
 * For as long as a FakeGui lives, its hooks replace message boxes, file dialogs, pop-up menus, web
 * addresses and modal loops. Each hook records its call and answers from a queue, and the
 * destructor puts back the hooks that were set before.
 */
#include "platform/gui/testbench/fake_gui.h"

#include "platform/gui/wnd_types.h"

namespace platform::gui::bench {
namespace {

// Takes the next queued answer, or otherwise when the queue is empty: an empty boxAnswers yields
// kIdOk.
template <class T>
T Next(std::deque<T>& q, T otherwise) {
    if (q.empty()) return otherwise;
    T v = std::move(q.front());
    q.pop_front();
    return v;
}

}  // namespace

FakeGui::FakeGui() {
    GuiHooks h;
    h.messageBox = [this](Wnd*, const MessageBoxCall& c) {
        boxes.push_back(c);
        return Next(boxAnswers, kIdOk);
    };
    h.fileDialog = [this](Wnd*, const FileDialogCall& c) {
        fileDialogs.push_back(c);
        return Next<std::optional<std::string>>(fileAnswers, std::nullopt);
    };
    h.popupMenu = [this](Wnd*, const PopupMenuCall& c) {
        menus.push_back(c);
        return Next(menuAnswers, 0);
    };
    h.openUrl = [this](const std::string& url) {
        urls.push_back(url);
        return true;
    };
    h.runModal = [this](Dialog& d) { return runModal ? runModal(d) : kIdCancel; };
    previous_ = SetGuiHooks(std::move(h));
}

FakeGui::~FakeGui() { SetGuiHooks(std::move(previous_)); }

}  // namespace platform::gui::bench
