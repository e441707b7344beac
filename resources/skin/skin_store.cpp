/*
 * Builds one table of every skin bitmap and serves it from a single process-wide store. Each row
 * pairs the bitmap's name or number and its size with a painter. The Store constructor indexes the
 * table once into a catalog and two lookup maps, which are only read after that. Paint runs a
 * row's painter on the first request for it, under a mutex, and keeps the resulting pixels for
 * every later request.
 */
#include "resources/skin/skin_store.h"

#include <cctype>
#include <functional>
#include <map>
#include <mutex>

#include "resources/skin/skin_layout.h"
#include "resources/skin/skin_painter.h"

namespace resources::skin {

namespace {

using platform::gui::MemDC;

// One table row: the catalog's record of the bitmap, and the callable that fills a canvas already
// created at entry.width x entry.height.
struct Definition {
    SkinEntry entry;
    std::function<void(MemDC&)> paint;
};

// Only lookups go through this; table keys are never converted, so byName_ finds a name only if
// the table wrote it in upper case.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Adds base+"U", base+"D" and, when withGrey is set, base+"G". For example, "ARROWU" gives
// "ARROWUU", "ARROWUD" and "ARROWUG". The number stays 0, so the Store indexes these rows by name.
void AddPush(std::vector<Definition>& defs, const char* base, int w, int h, Glyph glyph,
             bool withGrey) {
    const std::pair<const char*, KeyState> states[] = {
        {"U", KeyState::kUp}, {"D", KeyState::kDown}, {"G", KeyState::kGrey}};
    for (const auto& [suffix, state] : states) {
        if (!withGrey && state == KeyState::kGrey) continue;
        defs.push_back({{std::string(base) + suffix, 0, w, h},
                        [glyph, state](MemDC& dc) { PaintPushFace(dc, glyph, state); }});
    }
}

// Adds four faces in the order UU, UC, DU, DC; the first letter sets pressed and the second sets
// checked.
void AddCheck(std::vector<Definition>& defs, const char* base, int w, int h, CheckKind kind) {
    struct State { const char* suffix; bool pressed; bool checked; };
    const State states[] = {{"UU", false, false}, {"UC", false, true},
                            {"DU", true, false}, {"DC", true, true}};
    for (const State& s : states)
        defs.push_back({{std::string(base) + s.suffix, 0, w, h},
                        [kind, s](MemDC& dc) { PaintCheckFace(dc, kind, s.pressed, s.checked); }});
}

// The empty name is what routes a numbered panel into byNumber_ rather than byName_.
void AddPanel(std::vector<Definition>& defs, int number, int w, int h,
              std::function<void(MemDC&)> paint) {
    defs.push_back({{"", number, w, h}, std::move(paint)});
}

std::vector<Definition> BuildDefinitions() {
    std::vector<Definition> d;
    AddPush(d, "ARROWU", 22, 20, Glyph::kArrowUp, true);
    AddPush(d, "ARROWD", 22, 20, Glyph::kArrowDown, true);
    AddPush(d, "ARROWL", 22, 20, Glyph::kArrowLeft, true);
    AddPush(d, "ARROWR", 22, 20, Glyph::kArrowRight, true);
    AddPush(d, "BTNDARK", 39, 20, Glyph::kNone, true);
    AddPush(d, "STOP", 40, 20, Glyph::kStop, true);
    AddPush(d, "PLAY", 40, 20, Glyph::kPlay, true);
    AddPush(d, "RECORD", 40, 20, Glyph::kRecord, true);
    // The title-bar buttons have no grey face; their buttons fall back to U.
    AddPush(d, "IDB_QM", 21, 21, Glyph::kLogo, false);
    AddPush(d, "IDB_MINIMIZE", 21, 21, Glyph::kMinimize, false);
    AddPush(d, "IDB_MAXIMIZE", 21, 21, Glyph::kMaximize, false);
    AddPush(d, "IDB_EXIT", 21, 21, Glyph::kExit, false);
    AddCheck(d, "IDB_CHKDARK", 39, 20, CheckKind::kDark);
    AddCheck(d, "IDB_CHK49X25", 49, 25, CheckKind::kMode);
    AddCheck(d, "IDB_CHK30", 30, 20, CheckKind::kRate);
    AddCheck(d, "SQUARE", 22, 20, CheckKind::kSquare);
    AddPanel(d, 136, 36, 20, [](MemDC& dc) { PaintTestFace(dc, false); });
    AddPanel(d, 137, 36, 20, [](MemDC& dc) { PaintTestFace(dc, true); });
    AddPanel(d, 149, 116, 23, PaintValueLabel);
    AddPanel(d, 187, 20, 142, PaintSliderTrack);
    AddPanel(d, 207, 20, 58, PaintSliderTrack);
    AddPanel(d, 188, 20, 14, PaintSliderKnob);
    AddPanel(d, 189, 162, 40, PaintFreqReadout);
    AddPanel(d, 206, 841, 26, PaintRecordBar);
    // Pushed with a name and number 0, so it goes into byName_; no key 0 ever enters byNumber_.
    d.push_back({{"BKGDLGSLIDER", 0, 92, 168}, PaintSliderDialog});
    AddPanel(d, 201, 100, 18, PaintStatusStrip);
    AddPanel(d, 202, 66, 18, PaintStatusStrip);
    AddPanel(d, 205, 663, 18, PaintStatusStrip);
    AddPanel(d, 190, 349, 78, PaintListPanel);
    AddPanel(d, kMainSkin, kMainSkinWidth, kMainSkinHeight, PaintMainSkin);
    AddPanel(d, kProgramIcon, 32, 32, PaintProgramIcon);
    AddPanel(d, kServerSkin, kServerSkinWidth, kServerSkinHeight, PaintServerSkin);
    return d;
}

class Store {
public:
    // If two rows shared a key, the map would keep the later index while the catalog kept both
    // rows.
    Store() : defs_(BuildDefinitions()) {
        for (std::size_t i = 0; i < defs_.size(); ++i) {
            catalog_.push_back(defs_[i].entry);
            if (defs_[i].entry.name.empty()) byNumber_[defs_[i].entry.number] = i;
            else byName_[defs_[i].entry.name] = i;
        }
    }

    MemDC ByNumber(int number) {
        const auto it = byNumber_.find(number);
        return it == byNumber_.end() ? MemDC() : Paint(it->second);
    }

    MemDC ByName(std::string_view name) {
        const auto it = byName_.find(Upper(name));
        return it == byName_.end() ? MemDC() : Paint(it->second);
    }

    const std::vector<SkinEntry>& Catalog() const { return catalog_; }

private:
    // Holding the lock for the whole paint makes threads that race on a first use wait, so one
    // painting is stored and shared. A slot that operator[] has just created is default and 0
    // wide, which marks it unpainted. Every size in the table is nonzero, so a painted slot never
    // looks unpainted.
    MemDC Paint(std::size_t i) {
        std::lock_guard lock(mutex_);
        auto& slot = painted_[i];
        if (slot.Width() == 0) {
            const SkinEntry& e = defs_[i].entry;
            MemDC canvas(e.width, e.height);
            defs_[i].paint(canvas);
            // Keep the pixels only: the painter's fonts and pens do not outlive it.
            slot = MemDC(canvas.Image());
        }
        return slot;
    }

    std::vector<Definition> defs_;
    std::vector<SkinEntry> catalog_;
    std::map<int, std::size_t> byNumber_;
    std::map<std::string, std::size_t> byName_;
    std::mutex mutex_;
    std::map<std::size_t, MemDC> painted_;
};

// A function-local static is constructed once, on the first call from any thread, so the table is
// built lazily and without a race.
Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

MemDC LoadSkinBitmap(int number) { return TheStore().ByNumber(number); }
MemDC LoadSkinBitmap(std::string_view name) { return TheStore().ByName(name); }
const std::vector<SkinEntry>& SkinCatalog() { return TheStore().Catalog(); }

}  // namespace resources::skin
