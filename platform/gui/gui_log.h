#pragma once
// Where the window layer reports what a user or developer should know but that is no error of
// the caller (a missing font file, a face name without a stand-in): one line each, to stderr
// unless a sink is installed (tests install one to read the lines).

#include <functional>
#include <string>

namespace platform::gui {

using GuiLogSink = std::function<void(const std::string& line)>;

// Installs sink (empty: back to stderr); returns the previous one. GUI thread only.
GuiLogSink SetGuiLogSink(GuiLogSink sink);
void GuiLog(const std::string& line);

// The toolkit's own warnings go to standard error as the programs' lines do: never waiting for
// a reader (platform/error_output.h), in the toolkit's own words and form. Once per program,
// before the application object is made, so that the toolkit's first words go there too.
void SendToolkitMessagesToStandardError();

}  // namespace platform::gui
