/*
 * Maps resource ids 101 upward to face names and adds or removes those faces through a
 * FontServices pair, keeping the handles in a fixed-size set so that RemoveResourceFonts undoes
 * AddResourceFonts.
 */
#include "ui/app/resource_fonts.h"

#include "platform/gui/gui_font.h"

namespace ui::app {

namespace {
constexpr int kFirstId = 101;
constexpr const char* kFaces[] = {"Arial Rounded MT Bold", "Roman", "Verdana"};
}  // namespace

FontServices FontServices::System() {
    FontServices s;
    s.add = [](const std::string& face) {
        return platform::gui::AddPrivateFont(platform::gui::StandInFontFile(face));
    };
    s.remove = [](int handle) { platform::gui::RemovePrivateFont(handle); };
    return s;
}

const char* ResourceFontFace(int id) {
    const int k = id - kFirstId;
    return k >= 0 && k < static_cast<int>(std::size(kFaces)) ? kFaces[k] : nullptr;
}

void AddResourceFonts(ResourceFontSet& set, const FontServices& services) {
    for (int id = kFirstId; id < kFirstId + static_cast<int>(std::size(kFaces)); ++id) {
        // A full set stops adding; faces whose add gives 0 or less take no slot, so with one face
        // refused count ends at 2 and handles[0..1] hold the other two.
        if (set.count >= ResourceFontSet::kMaxFonts) return;
        const int handle = services.add(ResourceFontFace(id));
        if (handle > 0) set.handles[static_cast<std::size_t>(set.count++)] = handle;
    }
}

void RemoveResourceFonts(ResourceFontSet& set, const FontServices& services) {
    for (int k = 0; k < set.count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (set.handles[i] != 0) services.remove(set.handles[i]);
        set.handles[i] = 0;
    }
    set.count = 0;
}

}  // namespace ui::app
