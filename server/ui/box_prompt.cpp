/*
 * Shows start-up prompts as message boxes with no owner and the application title as caption. Only
 * RetryCancel reports the user's choice, returning true just for Retry. Unattended asks the window
 * layer whether anyone can answer.
 */
#include "server/ui/box_prompt.h"

#include "platform/gui/boxes.h"

namespace server {

using platform::gui::BoxButtons;
using platform::gui::BoxIcon;
using platform::gui::ShowMessageBox;

bool CBoxPrompt::RetryCancel(std::string_view text) {
    return ShowMessageBox(nullptr, text, kServerAppTitle, BoxButtons::kRetryCancel, BoxIcon::kWarning) ==
           platform::gui::kIdRetry;
}

void CBoxPrompt::Warning(std::string_view text) {
    ShowMessageBox(nullptr, text, kServerAppTitle, BoxButtons::kOk, BoxIcon::kWarning);
}

void CBoxPrompt::Error(std::string_view text) {
    ShowMessageBox(nullptr, text, kServerAppTitle, BoxButtons::kOk, BoxIcon::kError);
}

// Uses the message box's default buttons and icon.
void CBoxPrompt::Message(std::string_view text) { ShowMessageBox(nullptr, text, kServerAppTitle); }

bool CBoxPrompt::Unattended() const { return platform::gui::NoOneToAnswer(); }

}  // namespace server
