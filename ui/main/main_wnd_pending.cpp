// The window operations that the About box and "File.." call but that belong to the network
// client dialogs. Until those land here, each does nothing.
#include "ui/main/main_wnd.h"

namespace ui::mainwnd {

// The network settings and server address dialogs come with the network client.
void CMainWnd::OnNetworkSettings() {}
void CMainWnd::OnServerAddress() {}

}  // namespace ui::mainwnd
