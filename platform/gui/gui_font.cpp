/*
 * Builds Qt fonts from face names through a fixed table of families, and loads font files into
 * Qt's application font database. Create looks up the face, logging each unknown name once, then
 * picks the pixel size from the height rule, then applies an optional horizontal stretch.
 * Condensed and CreatePoint build on a font from Create. AddPrivateFont and RemovePrivateFont pass
 * handles that are Qt font ids shifted by one. RegisterGuiFonts loads every listed file once per
 * run.
 */
#include "platform/gui/gui_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/gui/gui_log.h"

namespace platform::gui {
namespace {

// One row per face name; alwaysBold forces the bold weight whatever weight the caller asks for.
struct FaceMap {
    const char* face;
    const char* family;
    bool alwaysBold;
    const char* file;  // of the weight the face is drawn with by default
};

// Face keys must be lower case, because FindFace compares them against the lower-cased name.
const FaceMap kFaces[] = {
    {"terminal", "DejaVu Sans Mono", false, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {"verdana", "DejaVu Sans", false, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"roman", "DejaVu Serif", false, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
    {"arial rounded mt bold", "Liberation Sans", true,
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
};

constexpr const char* kFallbackFamily = "DejaVu Sans";

// Debian's paths (fonts-dejavu-core, fonts-liberation2).
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
};

// Lowers byte by byte; the unsigned char cast keeps tolower defined for bytes above 127.
std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Linear search on the lower-cased name, so "VERDANA" finds the "verdana" row; null when no row
// matches.
const FaceMap* FindFace(std::string_view face) {
    const std::string key = Lower(face);
    for (const auto& f : kFaces)
        if (key == f.face) return &f;
    return nullptr;
}

QFont BaseFont(const std::string& family, bool bold) {
    QFont f(QString::fromStdString(family));
    // NoFontMerging keeps every glyph in this one family, so the metrics measured below hold for
    // all the drawn text.
    f.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::NoAntialias | QFont::NoFontMerging));
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setKerning(false);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

}  // namespace

std::string StandInFamily(std::string_view face) {
    const FaceMap* f = FindFace(face);
    return f ? f->family : std::string();
}

std::string StandInFontFile(std::string_view face) {
    const FaceMap* f = FindFace(face);
    return f ? f->file : std::string();
}

// Qt ids start at 0 and -1 means failure; adding one frees 0 to mean failure, so id 0 becomes
// handle 1. A missing path never reaches Qt.
int AddPrivateFont(const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) return 0;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    return id < 0 ? 0 : id + 1;
}

void RemovePrivateFont(int handle) {
    // Undoes the shift: handle 1 removes Qt id 0.
    if (handle > 0) QFontDatabase::removeApplicationFont(handle - 1);
}

void RegisterGuiFonts() {
    static std::once_flag once;
    // call_once makes later calls do nothing; a missing or rejected file logs a line and the loop
    // goes on to the next.
    std::call_once(once, [] {
        for (const char* path : kFontFiles) {
            if (!std::filesystem::exists(path) || QFontDatabase::addApplicationFont(path) < 0)
                GuiLog(std::string("font file ") + path + " could not be loaded");
        }
    });
}

GuiFont GuiFont::Create(int height, int width, int weight, std::string_view face) {
    const FaceMap* map = FindFace(face);
    if (!map) {
        // The set holds lower-cased names already logged, so "Foo" and "foo" log once; the mutex
        // guards it across threads.
        static std::mutex mutex;
        static std::set<std::string> reported;
        std::lock_guard lock(mutex);
        if (reported.insert(Lower(face)).second)
            GuiLog("font \"" + std::string(face) + "\" has no stand-in; using " + kFallbackFamily);
    }
    GuiFont out;
    out.family_ = map ? map->family : kFallbackFamily;
    // Weight 700 draws bold and 400 normal; an alwaysBold face is bold even at 400.
    const bool bold = (map && map->alwaysBold) || weight >= 600;
    out.font_ = BaseFont(out.family_, bold);

    const int cell = height == 0 ? 16 : height;
    // Negative height is the em size: -12 sets pixel size 12, with ascent and descent taken from
    // the metrics.
    if (cell < 0) {
        out.font_.setPixelSize(std::max(1, -cell));
        const QFontMetrics fm(out.font_);
        out.ascent_ = fm.ascent();
        out.descent_ = fm.descent();
    } else {
        // The largest pixel size whose ascent + descent fits the cell; the cell is then exactly
        // the height asked for, the spare pixels going below the baseline.
        int px = std::max(1, cell);
        // For cell 16, px counts down from 16 until the metrics height is at most 16; at px 1 the
        // loop stops even if the font is still too tall.
        for (; px > 1; --px) {
            out.font_.setPixelSize(px);
            if (QFontMetrics(out.font_).height() <= cell) break;
        }
        out.font_.setPixelSize(px);
        const QFontMetrics fm(out.font_);
        out.ascent_ = fm.ascent();
        // The descent takes the rest of the cell, so CellHeight equals the height asked for.
        out.descent_ = cell - fm.ascent();
    }
    if (width > 0) {
        // The average is measured at the chosen pixel size: width 8 over average 10 gives stretch
        // 80, clamped to 1..4000.
        const int average = QFontMetrics(out.font_).averageCharWidth();
        if (average > 0)
            out.font_.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * width / average)), 1, 4000));
    }
    return out;
}

GuiFont GuiFont::Condensed(int percent) const {
    GuiFont out = *this;
    // A font made without a width has no stretch of its own (0): it is drawn at 100 %.
    const int stretch = font_.stretch() > 0 ? font_.stretch() : 100;
    // A stretch of 80 condensed to 50 percent gives 40.
    out.font_.setStretch(std::clamp(stretch * std::clamp(percent, 1, 100) / 100, 1, 4000));
    return out;
}

GuiFont GuiFont::CreatePoint(int tenthsOfPoint, std::string_view face) {
    // 90 tenths (9 pt) gives 90 × 96 / 720 = 12 pixels, passed negative as an em height at normal
    // weight.
    const int charHeight = static_cast<int>(std::lround(tenthsOfPoint * 96.0 / 720.0));
    return Create(-std::max(1, charHeight), 0, 400, face);
}

}  // namespace platform::gui
