/*
 * Checks the skin store against a separate copy of its table. Each named face and numbered panel
 * must load at its size, and the catalog must list exactly those entries, each once. Names must
 * match regardless of case, and names or numbers outside the table must give 0-wide bitmaps. All
 * state faces of one control must differ, and drawing on a loaded copy must leave later loads
 * unchanged.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "resources/skin/skin_layout.h"
#include "resources/skin/skin_store.h"

namespace {

using platform::gui::ColorRef;
using platform::gui::MemDC;
using platform::gui::Rgb;
using resources::skin::LoadSkinBitmap;
using resources::skin::SkinCatalog;

// One base name and the suffixes it has; each suffix appended to the base gives a full face name.
struct NamedFaces {
    const char* base;
    std::vector<const char*> suffixes;
    int width;
    int height;
};

const std::vector<const char*> kPush = {"U", "D", "G"};
// Title-bar keys have only U and D faces, matching the store's rows built without grey.
const std::vector<const char*> kTitle = {"U", "D"};
const std::vector<const char*> kCheck = {"UU", "UC", "DU", "DC"};

// The skin's table: every face of every base name, at its size.
const NamedFaces kNamed[] = {
    {"ARROWU", kPush, 22, 20},       {"ARROWD", kPush, 22, 20},
    {"ARROWL", kPush, 22, 20},       {"ARROWR", kPush, 22, 20},
    {"BTNDARK", kPush, 39, 20},      {"STOP", kPush, 40, 20},
    {"PLAY", kPush, 40, 20},         {"RECORD", kPush, 40, 20},
    {"IDB_QM", kTitle, 21, 21},      {"IDB_MINIMIZE", kTitle, 21, 21},
    {"IDB_MAXIMIZE", kTitle, 21, 21}, {"IDB_EXIT", kTitle, 21, 21},
    {"IDB_CHKDARK", kCheck, 39, 20}, {"IDB_CHK49x25", kCheck, 49, 25},
    {"IDB_CHK30", kCheck, 30, 20},   {"SQUARE", kCheck, 22, 20},
};

struct Numbered {
    int number;
    int width;
    int height;
};
// Every numbered bitmap; BKGDLGSLIDER is named, so it is checked separately below.
const Numbered kNumbered[] = {
    {136, 36, 20},  {137, 36, 20},  {149, 116, 23}, {187, 20, 142}, {207, 20, 58},
    {188, 20, 14},  {189, 162, 40}, {206, 841, 26}, {201, 100, 18}, {202, 66, 18},
    {205, 663, 18}, {190, 349, 78}, {422, 1024, 620}, {128, 32, 32},
    {239, 550, 515},
};

// Compares whole images, so the sizes and every pixel must agree.
bool SamePixels(const MemDC& a, const MemDC& b) { return a.Image() == b.Image(); }

TEST(SkinStore, EveryBitmapOfTheTableLoadsAtItsSize) {
    for (const auto& n : kNamed) {
        for (const char* s : n.suffixes) {
            const std::string name = std::string(n.base) + s;
            const MemDC b = LoadSkinBitmap(name);
            EXPECT_EQ(b.Width(), n.width) << name;
            EXPECT_EQ(b.Height(), n.height) << name;
        }
    }
    for (const auto& n : kNumbered) {
        const MemDC b = LoadSkinBitmap(n.number);
        EXPECT_EQ(b.Width(), n.width) << n.number;
        EXPECT_EQ(b.Height(), n.height) << n.number;
    }
    const MemDC dialog = LoadSkinBitmap("BKGDLGSLIDER");
    EXPECT_EQ(dialog.Width(), 92);
    EXPECT_EQ(dialog.Height(), 168);
}

TEST(SkinStore, CatalogHoldsExactlyTheTable) {
    std::set<std::string> expected;
    for (const auto& n : kNamed)
        for (const char* s : n.suffixes) {
            std::string name = std::string(n.base) + s;
            // Upper-cased because the catalog reports the stored name: "IDB_CHK49x25UU" is listed
            // as "IDB_CHK49X25UU".
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            expected.insert(name);
        }
    // Numbered entries are keyed as "#136" and so on, so named and numbered entries share one set
    // without clashing.
    for (const auto& n : kNumbered) expected.insert("#" + std::to_string(n.number));
    expected.insert("BKGDLGSLIDER");
    std::set<std::string> found;
    for (const auto& e : SkinCatalog()) {
        found.insert(e.name.empty() ? "#" + std::to_string(e.number) : e.name);
        const MemDC b = e.name.empty() ? LoadSkinBitmap(e.number) : LoadSkinBitmap(e.name);
        EXPECT_EQ(b.Width(), e.width);
        EXPECT_EQ(b.Height(), e.height);
    }
    EXPECT_EQ(found, expected);
    // The sets collapse repeats, so only this size comparison catches an entry listed twice.
    EXPECT_EQ(SkinCatalog().size(), expected.size());  // no name twice
}

TEST(SkinStore, NamesMatchWithoutRegardToCase) {
    const MemDC mixed = LoadSkinBitmap("IDB_CHK49x25UU");
    const MemDC upper = LoadSkinBitmap("IDB_CHK49X25UU");
    ASSERT_EQ(mixed.Width(), 49);
    EXPECT_TRUE(SamePixels(mixed, upper));
    EXPECT_TRUE(SamePixels(LoadSkinBitmap("arrowuu"), LoadSkinBitmap("ARROWUU")));
}

TEST(SkinStore, UnknownNamesAndNumbersGiveEmptyBitmaps) {
    // IDB_QMG and IDB_EXITG name grey faces that the title keys lack; ARROWU is a base name
    // without its suffix.
    for (const char* name : {"IDB_QMG", "IDB_EXITG", "ARROWU", "ARROWUX", "", "NOSUCHFACE"})
        EXPECT_EQ(LoadSkinBitmap(name).Width(), 0) << name;
    // 0 misses because the one row with number 0 is named; 135 and 423 sit next to real numbers.
    for (int number : {0, 1, 135, 423, -1}) EXPECT_EQ(LoadSkinBitmap(number).Width(), 0) << number;
}

// Compares every pair of suffixes of one base, which is three pairs for a push key and six for a
// check button.
TEST(SkinStore, StateFacesOfOneControlDifferPairwise) {
    for (const auto& n : kNamed) {
        for (std::size_t i = 0; i < n.suffixes.size(); ++i)
            for (std::size_t j = i + 1; j < n.suffixes.size(); ++j)
                EXPECT_FALSE(SamePixels(LoadSkinBitmap(std::string(n.base) + n.suffixes[i]),
                                        LoadSkinBitmap(std::string(n.base) + n.suffixes[j])))
                    << n.base << " " << n.suffixes[i] << " = " << n.suffixes[j];
    }
    EXPECT_FALSE(SamePixels(LoadSkinBitmap(136), LoadSkinBitmap(137)));
}

// Fills the whole 22 x 20 face, then loads it again to confirm the stored pixels kept their own
// colour.
TEST(SkinStore, DrawingOnACopyLeavesTheStoreUntouched) {
    MemDC copy = LoadSkinBitmap("SQUAREUC");
    copy.FillRect(platform::gui::Rect{0, 0, 22, 20}, Rgb(1, 2, 3));
    const MemDC again = LoadSkinBitmap("SQUAREUC");
    EXPECT_NE(again.GetPixel(10, 10), Rgb(1, 2, 3));
    EXPECT_FALSE(SamePixels(copy, again));
}

}  // namespace
