#pragma once
// Literal texts of the server program's windows; its window and dialogs take them from here.

namespace server_text {

inline constexpr const char* kAppTitle = "Tolvane Server";

// The About box.
inline constexpr const char* kAboutTitle = "About Tolvane V5 Server";
inline constexpr const char* kAboutDescription = "Network Server for the Tolvane Receiver";
inline constexpr const char* kAboutServerSettings = "Server Settings";

}  // namespace server_text
