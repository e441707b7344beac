// The window operations that the source change, the exit and the About box call but that
// belong to the receiver objects' start-up and to the network client dialogs. Until those
// land here, each does the least that keeps the window consistent.
#include "ui/main/main_wnd.h"

namespace ui::mainwnd {

// The network settings and server address dialogs come with the network client.
void CMainWnd::OnNetworkSettings() {}
void CMainWnd::OnServerAddress() {}

// The software settings dialog comes with the window's settings owner.
void CMainWnd::OnSoftwareSettings() {}

}  // namespace ui::mainwnd
