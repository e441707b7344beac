#pragma once

// The server start-up's messages as the window layer's message boxes: no owner, the
// application title as caption.

#include "server/tolvane_app.h"

namespace server {

class CBoxPrompt : public IStartupPrompt {
public:
    bool RetryCancel(std::string_view text) override;
    void Warning(std::string_view text) override;
    void Error(std::string_view text) override;
    void Message(std::string_view text) override;
    bool Unattended() const override;
};

}  // namespace server
