#pragma once
// The program's own faces: "Arial Rounded MT Bold" (101), "Roman" (102) and "Verdana" (103),
// added to the process's fonts from the GUI layer's stand-in files for the whole run.

#include <array>
#include <functional>
#include <string>

namespace ui::app {

struct ResourceFontSet {
    static constexpr int kMaxFonts = 8;
    std::array<int, kMaxFonts> handles{};
    int count = 0;
};

// How a font is added (a handle above 0, 0 when it cannot be) and taken away; the defaults
// are the GUI layer's.
struct FontServices {
    std::function<int(const std::string& face)> add;
    std::function<void(int handle)> remove;
    static FontServices System();
};

// The faces by resource id 101..103.
const char* ResourceFontFace(int id);

// Adds each face that can be added, in id order; a face that cannot is skipped.
void AddResourceFonts(ResourceFontSet& set, const FontServices& services = FontServices::System());
// Removes every handle of the set, in order, and empties it.
void RemoveResourceFonts(ResourceFontSet& set, const FontServices& services = FontServices::System());

}  // namespace ui::app
