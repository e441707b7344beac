#pragma once
// Literal texts of the server program's windows; its window and dialogs take them from here.

namespace server_text {

inline constexpr const char* kAppTitle = "Tolvane Server";

}  // namespace server_text
