// The main window as the user sees it, children included, at the base size and enlarged,
// showing the fake controller's band.
#include "ui/main/tests/main_wnd_fixture.h"

#include <QWidget>

#include <cstdlib>

#include "platform/gui/testbench/golden.h"
#include "ui/display/tests/synthetic_band.h"

namespace ui::mainwnd::testing {
namespace {

constexpr int kN = 1024;

struct MainWndGolden : MainWndTest {
    SyntheticBand band{kN};
    void Prepare() {
        s.RefLevel = -30;
        w->SetRefScale(3);
        w->SetRefLevel(-30);
        w->SetPalette(0);
        w->SetDisplayFunction(0, false);
        w->UpdateSpanLabel();
    }
    void Feed(int count) {
        for (int k = 0; k < count; ++k) {
            const auto db = band.Spectrum(k);
            CDisplay2::SpectrumCallback(db.data(), band.n, 125.0, static_cast<CDisplay2View*>(&w->MainDisplay()));
        }
        platform::gui::bench::Pump();
    }
    QImage Grab() {
        QImage image = w->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A copy to look at, when asked for.
        if (const char* dir = std::getenv("TOLVANE_MAIN_WND_PNG_DIR")) {
            const std::string name = std::string(dir) + "/" + std::to_string(image.width()) + ".png";
            image.save(QString::fromStdString(name));
        }
        return image;
    }
};

TEST_F(MainWndGolden, AtTheBaseSize) {
    Prepare();
    Feed(40);
    // 820 bins of 122.07 Hz across the plot.
    EXPECT_EQ(w->Label("Span")->Text(), "100.1 / 122.1");
    EXPECT_MATCHES_GOLDEN(Grab(), "main-window-base");
}

TEST_F(MainWndGolden, Enlarged) {
    w->SetLayoutReady(true);
    ResizeTo(1324, 770);
    // The wider plot asks for the next FFT size up.
    ASSERT_EQ(s.MainFFTIdx, 7);
    w->MainDisplay().Reconfigure();
    band = SyntheticBand{2048};
    Prepare();
    Feed(40);
    // 1120 bins of 61.04 Hz across the wider plot.
    EXPECT_EQ(w->Label("Span")->Text(), "68.4 / 61.0");
    EXPECT_MATCHES_GOLDEN(Grab(), "main-window-wide");
}

}  // namespace
}  // namespace ui::mainwnd::testing
