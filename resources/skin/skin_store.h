#pragma once
// The skin store: every bitmap of the programs' skins, painted in code at first use and kept
// for the rest of the run. Panels are asked for by number, button faces by base name plus a
// state suffix (U, D, G for push buttons; UU, UC, DU, DC for check buttons), names compared
// without regard to case ("IDB_CHK49x25" + "UU" finds "IDB_CHK49X25UU"). A name or number
// the skin does not hold gives an empty bitmap (0 x 0); callers that need one check for it.
//
// Bitmaps are handed out by value: MemDC copies share their pixels until one of them is drawn
// on, so a copy is cheap and drawing on it never changes the store. Any thread may ask.

#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/mem_dc.h"

namespace resources::skin {

platform::gui::MemDC LoadSkinBitmap(int number);
platform::gui::MemDC LoadSkinBitmap(std::string_view name);

// One bitmap of the skin: its full name (base name and suffix) or, for numbered bitmaps, an
// empty name and its number; and its size.
struct SkinEntry {
    std::string name;
    int number = 0;
    int width = 0;
    int height = 0;
};

// Every bitmap of the skin, in a fixed order (the order of the tables in skin_store.cpp).
const std::vector<SkinEntry>& SkinCatalog();

// The program icon's number and the main windows' skin numbers.
constexpr int kProgramIcon = 128;
constexpr int kMainSkin = 422;
// The server window's skin and its size.
constexpr int kServerSkin = 239;
constexpr int kServerSkinWidth = 550;
constexpr int kServerSkinHeight = 515;

}  // namespace resources::skin
