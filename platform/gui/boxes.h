#pragma once
// Message boxes, open and save dialogs, pop-up menus and opening a web address: the calls that
// block on the user or leave the program. Each goes through a replaceable hook, so tests
// install fakes that record the call and answer it, and no test enters a modal loop.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/wnd_types.h"

namespace platform::gui {

class Wnd;
class Dialog;

enum class BoxButtons { kOk, kOkCancel, kRetryCancel };
enum class BoxIcon { kNone, kWarning, kError, kExclamation };

struct MessageBoxCall {
    std::string text;
    std::string caption;
    BoxButtons buttons = BoxButtons::kOk;
    BoxIcon icon = BoxIcon::kNone;
};

// filter in the pairs form "Wav Files (*.wav)|*.wav||"; defaultExt without the dot ("wav"),
// added to a chosen name that has no extension; startFolder empty: the dialog's own choice.
struct FileDialogCall {
    bool save = false;
    std::string filter;
    std::string defaultExt;
    std::string initialName;
    std::string startFolder;
    bool overwritePrompt = true;  // save only: ask before replacing a file
};

struct MenuItem {
    int id = 0;
    std::string label;  // empty: a separator
};

struct PopupMenuCall {
    std::vector<MenuItem> items;
    Point screen;
};

struct GuiHooks {
    std::function<int(Wnd* parent, const MessageBoxCall&)> messageBox;  // -> kIdOk, kIdCancel, kIdRetry
    std::function<std::optional<std::string>(Wnd* parent, const FileDialogCall&)> fileDialog;
    std::function<int(Wnd* parent, const PopupMenuCall&)> popupMenu;  // -> id, 0 for none
    std::function<bool(const std::string& url)> openUrl;
    // Runs a template dialog's modal loop: the dialog exists and is initialised; the result
    // (kIdOk, kIdCancel) is what DoModal returns.
    std::function<int(Dialog& dialog)> runModal;
};

// Installs hooks (an empty member keeps the real implementation); returns the previous set.
GuiHooks SetGuiHooks(GuiHooks hooks);
const GuiHooks& CurrentGuiHooks();

// A box waits for its answer, unless no one can give one: on a platform without a screen
// (QT_QPA_PLATFORM offscreen or minimal), or once a stop signal has come
// (platform/stop_signals.h), its caption and text go to standard error instead and it
// answers as its Escape would: kIdOk for an OK box, else kIdCancel.
int ShowMessageBox(Wnd* parent, std::string_view text, std::string_view caption,
                   BoxButtons buttons = BoxButtons::kOk, BoxIcon icon = BoxIcon::kNone);
// True when no one can answer a box (above).
bool NoOneToAnswer();
// The chosen path, or nothing when cancelled. The process's current folder is left as it was.
std::optional<std::string> ShowFileDialog(Wnd* parent, const FileDialogCall& call);
// The chosen item's id, or 0 when the menu was dismissed.
int TrackPopupMenu(Wnd* parent, const std::vector<MenuItem>& items, Point screen);
// Opens an http, https or mailto address in the user's browser or mailer; other schemes are
// refused (false), so no text can make the program start something else.
bool OpenUrl(std::string_view url);

// The pairs filter as the toolkit's name filters: "Wav Files (*.wav)|*.wav||" -> one entry
// "Wav Files (*.wav)"; a description without a pattern in brackets gets the pattern added.
std::vector<std::string> NameFiltersOf(std::string_view pairs);
// path with ".<defaultExt>" added when its file name has no extension.
std::string WithDefaultExtension(const std::string& path, std::string_view defaultExt);

}  // namespace platform::gui
