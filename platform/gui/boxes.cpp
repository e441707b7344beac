/*
 * Each public call builds a plain call record, holds a ModalScope while it runs, and hands the
 * record to the installed hook when there is one, else to the Qt code here. The hooks live in one
 * file-wide GuiHooks that SetGuiHooks swaps whole. Message boxes fall back to standard error when
 * NoOneToAnswer holds. The two string helpers turn the pairs filter into Qt name filters and add a
 * default extension to a chosen path.
 */
#include "platform/gui/boxes.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

#include <utility>

#include "platform/error_output.h"
#include "platform/gui/modal_gate.h"
#include "platform/gui/wnd.h"
#include "platform/stop_signals.h"

namespace platform::gui {
namespace {

GuiHooks g_hooks;

// UTF-8 with an explicit length, so a string_view that is not null-terminated converts correctly.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

int RealMessageBox(Wnd* parent, const MessageBoxCall& c) {
    // With no one to answer, no box is shown: the caption and text go to standard error as one
    // line.
    if (NoOneToAnswer()) {
        platform::WriteErrorLineAsIs(c.caption + ": " + c.text);
        return c.buttons == BoxButtons::kOk ? kIdOk : kIdCancel;
    }
    QMessageBox box(parent ? parent->Widget() : nullptr);
    box.setWindowTitle(Q(c.caption));
    box.setText(Q(c.text));
    switch (c.icon) {
        case BoxIcon::kNone: box.setIcon(QMessageBox::NoIcon); break;
        case BoxIcon::kWarning:
        case BoxIcon::kExclamation: box.setIcon(QMessageBox::Warning); break;
        case BoxIcon::kError: box.setIcon(QMessageBox::Critical); break;
    }
    switch (c.buttons) {
        case BoxButtons::kOk: box.setStandardButtons(QMessageBox::Ok); break;
        case BoxButtons::kOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case BoxButtons::kRetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    }
    // Escape or the title bar's close button returns neither Ok nor Retry; such a close counts as
    // Cancel, or as OK in an OK-only box, which has no Cancel button.
    switch (box.exec()) {
        case QMessageBox::Ok: return kIdOk;
        case QMessageBox::Retry: return kIdRetry;
        default: return c.buttons == BoxButtons::kOk ? kIdOk : kIdCancel;
    }
}

std::optional<std::string> RealFileDialog(Wnd* parent, const FileDialogCall& c) {
    QFileDialog dlg(parent ? parent->Widget() : nullptr);
    dlg.setAcceptMode(c.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(c.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    // For "Wav Files (*.wav)|*.wav||" this adds "Wav Files (*.wav)"; an empty list leaves the
    // dialog's own filter.
    for (const std::string& f : NameFiltersOf(c.filter)) filters << Q(f);
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (!c.defaultExt.empty()) dlg.setDefaultSuffix(Q(c.defaultExt));
    if (!c.startFolder.empty()) dlg.setDirectory(Q(c.startFolder));
    if (!c.initialName.empty()) dlg.selectFile(Q(c.initialName));
    if (c.save && !c.overwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    // The returned path gets the default extension when its file name has none, whatever the
    // dialog itself did.
    return WithDefaultExtension(dlg.selectedFiles().front().toStdString(), c.defaultExt);
}

int RealPopupMenu(Wnd* parent, const PopupMenuCall& c) {
    QMenu menu(parent ? parent->Widget() : nullptr);
    for (const MenuItem& item : c.items) {
        if (item.label.empty()) {
            menu.addSeparator();
        } else {
            QAction* a = menu.addAction(Q(item.label));
            // The id rides in the action's data, so the chosen action maps back to it without a
            // table.
            a->setData(item.id);
        }
    }
    QAction* chosen = menu.exec(QPoint(c.screen.x, c.screen.y));
    // A dismissed menu yields no action and reads as 0, the same as an item whose id is 0.
    return chosen ? chosen->data().toInt() : 0;
}

}  // namespace

bool NoOneToAnswer() {
    // Checks the stop signal first, then the name of the Qt platform plugin.
    if (platform::StopSignalNumber() != 0) return true;
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

// std::exchange hands back the old set, so a test restores it by installing the returned value.
GuiHooks SetGuiHooks(GuiHooks hooks) { return std::exchange(g_hooks, std::move(hooks)); }
const GuiHooks& CurrentGuiHooks() { return g_hooks; }

int ShowMessageBox(Wnd* parent, std::string_view text, std::string_view caption, BoxButtons buttons,
                   BoxIcon icon) {
    const MessageBoxCall call{std::string(text), std::string(caption), buttons, icon};
    // The scope covers a hook's call as well, so a fake runs under the same modal state as the
    // real box.
    const ModalScope modal;
    return g_hooks.messageBox ? g_hooks.messageBox(parent, call) : RealMessageBox(parent, call);
}

std::optional<std::string> ShowFileDialog(Wnd* parent, const FileDialogCall& call) {
    const ModalScope modal;
    return g_hooks.fileDialog ? g_hooks.fileDialog(parent, call) : RealFileDialog(parent, call);
}

int TrackPopupMenu(Wnd* parent, const std::vector<MenuItem>& items, Point screen) {
    const PopupMenuCall call{items, screen};
    const ModalScope modal;
    return g_hooks.popupMenu ? g_hooks.popupMenu(parent, call) : RealPopupMenu(parent, call);
}

bool OpenUrl(std::string_view url) {
    // StrictMode rejects malformed input instead of repairing it, and the scheme is compared in
    // lower case: "HTTPS:" passes, "file:" fails.
    const QUrl u(Q(url), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) return false;
    const std::string text(url);
    return g_hooks.openUrl ? g_hooks.openUrl(text) : QDesktopServices::openUrl(u);
}

// Splits on every bar, then reads description and pattern in pairs; an odd last piece, and all
// that follows an empty description, are dropped. "Text (*.txt)|*.txt|All|*.*;*.bak||" gives "Text
// (*.txt)" and "All (*.* *.bak)".
std::vector<std::string> NameFiltersOf(std::string_view pairs) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < pairs.size()) {
        const std::size_t bar = pairs.find('|', start);
        parts.emplace_back(pairs.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& desc = parts[i];
        if (desc.empty()) break;  // the closing "||"
        std::string pattern = parts[i + 1];
        // Qt separates patterns with spaces, the pairs form with semicolons.
        for (char& ch : pattern)
            if (ch == ';') ch = ' ';
        if (desc.find('(') != std::string::npos)
            out.push_back(desc);
        else
            out.push_back(desc + " (" + pattern + ")");
    }
    return out;
}

std::string WithDefaultExtension(const std::string& path, std::string_view defaultExt) {
    if (defaultExt.empty() || path.empty()) return path;
    // Only the last slash and the last dot count: "/a.b/name" has its dot before the slash and
    // gets the extension, "/a/name.tar" keeps its own.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return path;
    return path + "." + std::string(defaultExt);
}

}  // namespace platform::gui
