#pragma once
// CDlgNetmsg: the network messages window, a list panel that shows the network client's last
// six status lines. GUI thread only: network threads reach it through
// MainWndLists::AddNetMessage, which posts.

#include <string_view>

#include "platform/gui/dialog.h"
#include "ui/lists/mem_list_panel.h"

namespace ui::lists {

class CDlgNetmsg : public platform::gui::Dialog {
public:
    CDlgNetmsg();

    // Creates the window hidden, owned by parent, with its panel "Netmsg" at the top left and
    // the window sized to the panel. True when both exist.
    bool Create(Wnd* parent);
    void AddMessage(std::string_view text) { panel_.AddLine(text); }

    CBitmapMemList& Panel() { return panel_; }

private:
    CBitmapMemList panel_;
};

}  // namespace ui::lists
