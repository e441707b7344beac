// tolvane-skin-dump <folder>: paints every bitmap of the skin and writes each as
// <folder>/<name>.png (button faces by full name, e.g. "ARROWUU.png"; panels by number,
// e.g. "422.png"). Runs without a display. Exit status 0 when every file was written.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/gui/gui_font.h"
#include "resources/skin/skin_store.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tolvane-skin-dump <folder>\n");
        return 2;
    }
    // The skin's captions need fonts but never a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    platform::gui::RegisterGuiFonts();

    const std::filesystem::path folder(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "tolvane-skin-dump: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    int failures = 0;
    for (const auto& e : resources::skin::SkinCatalog()) {
        const std::string stem = e.name.empty() ? std::to_string(e.number) : e.name;
        const platform::gui::MemDC bitmap = e.name.empty() ? resources::skin::LoadSkinBitmap(e.number)
                                                           : resources::skin::LoadSkinBitmap(e.name);
        const std::filesystem::path file = folder / (stem + ".png");
        if (!bitmap.Image().save(QString::fromStdString(file.string()), "PNG")) {
            std::fprintf(stderr, "tolvane-skin-dump: cannot write %s\n", file.c_str());
            ++failures;
        }
    }
    std::printf("%zu bitmaps, %d not written\n", resources::skin::SkinCatalog().size(), failures);
    return failures == 0 ? 0 : 1;
}
