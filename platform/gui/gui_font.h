#pragma once
// Fonts by face name and height, with the sizing rules the skins are laid out for, drawn from
// Debian's free fonts. The faces the programs ask for map onto stand-ins:
//   "Terminal"              -> DejaVu Sans Mono
//   "Verdana"               -> DejaVu Sans
//   "Roman"                 -> DejaVu Serif
//   "Arial Rounded MT Bold" -> Liberation Sans Bold
// Face names match without regard to case. Another face logs one line (once per name) and
// falls back to DejaVu Sans. Text is never antialiased.
//
// Height: negative is the character (em) height in pixels; positive is the cell height
// (ascent + descent) in pixels; 0 is a 16-pixel cell. Width: 0 keeps the face's own widths;
// otherwise the glyphs are stretched so that the average character is that many pixels wide.
// Weight 100..900; 600 and above select the bold face.

#include <QFont>

#include <string>
#include <string_view>

namespace platform::gui {

class GuiFont {
public:
    GuiFont() = default;

    static GuiFont Create(int height, int width, int weight, std::string_view face);
    // tenthsOfPoint at 96 pixels per inch: character height = tenths x 96 / 720 pixels.
    static GuiFont CreatePoint(int tenthsOfPoint, std::string_view face);
    // The same font drawn `percent` % as wide (1..100), its height and cell unchanged: for a
    // line that would not fit its room at the full width.
    GuiFont Condensed(int percent) const;

    const QFont& Font() const { return font_; }
    int Ascent() const { return ascent_; }
    int Descent() const { return descent_; }
    int CellHeight() const { return ascent_ + descent_; }
    // The family actually drawn with, e.g. "DejaVu Sans Mono".
    const std::string& Family() const { return family_; }
    bool IsBold() const { return font_.weight() >= QFont::Bold; }

private:
    QFont font_;
    int ascent_ = 0;
    int descent_ = 0;
    std::string family_;
};

// The stand-in family for a face name, or an empty string when there is none.
std::string StandInFamily(std::string_view face);

// The file of a face's stand-in (the bold file for a face drawn bold), or an empty string when
// the face has none.
std::string StandInFontFile(std::string_view face);

// Adds a font file to the application's fonts for as long as the program wants it: a handle
// above 0, or 0 when the file cannot be loaded. RemovePrivateFont takes it away again; 0 does
// nothing.
int AddPrivateFont(const std::string& path);
void RemovePrivateFont(int handle);

// Adds the stand-in font files to the application's fonts, once per run (the application
// object must exist). A missing file logs one line; faces then fall back as the system can.
void RegisterGuiFonts();

}  // namespace platform::gui
