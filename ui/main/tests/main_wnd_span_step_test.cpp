// A span step on the main display while no spectrum can come (the controller fake delivers
// none): the plot shows the new view at once, empty, with its passband and grid where the new
// scale puts them, instead of the old trace, markers and passband under the new bar.
#include <QImage>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "ui/display/display.h"
#include "ui/display/tests/synthetic_band.h"
#include "ui/main/tests/person_clicks.h"
#include "ui/main/tests/tuning_fixture.h"

namespace ui::mainwnd::testing {
namespace {

namespace bench = platform::gui::bench;

constexpr int kSpanDown = 184;

// The local controller's side of a span step: the spectrum's rate follows the zoom (125 kS/s
// halved at each step), and a refresh rebuilds the main display.
class ZoomingDsp : public CFakeTolvaneDsp {
public:
    using CFakeTolvaneDsp::CFakeTolvaneDsp;
    CDisplay2* display = nullptr;
    int SetMainSpectrumZoom(int z) override {
        mainSpectrumRateKHz = 125.0 / (1 << z);
        return CFakeTolvaneDsp::SetMainSpectrumZoom(z);
    }
    int RefreshMainDisplay() override {
        display->Refresh();
        return 1;
    }
};

struct SpanStep : TuningTest {
    void SetUp() override {
        TuningTest::SetUp();
        auto zooming = std::make_unique<ZoomingDsp>(&s, &input);
        zooming->display = &w->MainDisplay();
        w->SetDsp(zooming.get());
        dsp = std::move(zooming);
        // The band's floor and carriers on the plot: -30 dB at the top, 10 dB a division.
        w->SetRefScale(3);
        w->SetRefLevel(-30);
        w->SetDisplayFunction(0, false);
    }
    void Feed() {
        CDisplay2& d = w->MainDisplay();
        const std::vector<double> db = SyntheticBand(d.Bins()).Spectrum(0);
        CDisplay2::SpectrumCallback(db.data(), d.Bins(), 125.0, static_cast<CDisplay2View*>(&d));
        bench::Pump();
    }
    QImage Shown() {
        std::lock_guard hold(w->MainDisplay().Plot().PlotLock());
        return w->MainDisplay().Plot().DrawingDC().Image().copy();
    }
    // Trace, marker glyphs and readouts are all drawn in the pale colour.
    static bool HasPale(const QImage& image) {
        const platform::gui::ColorRef c = CDisplay::kPale;  // 0x00BBGGRR
        const QRgb pale = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFFu) == (pale & 0xFFFFFFu)) return true;
        return false;
    }
};

TEST_F(SpanStep, ShowsTheNewViewEmptyBeforeAnySpectrumArrives) {
    CDisplay2& d = w->MainDisplay();
    CPlotWnd2& plot = d.Plot();
    const int width = plot.PlotSize().cx, height = plot.PlotSize().cy;
    // A marker placed as a person places it: the pointer over the plot, a spectrum under it,
    // a right press; the next spectrum measures it.
    const platform::gui::Point p{width / 5, height / 2};
    bench::Move(plot, p);
    Feed();
    bench::Click(plot, bench::Button::kRight, p);
    Feed();
    ASSERT_EQ(d.Markers().Count(), 1);
    ASSERT_NE(d.Markers().State(0), MarkerList::kNotMeasured);
    ASSERT_TRUE(HasPale(Shown()));
    const int oldWidth = d.HighEdgeBin() - d.LowEdgeBin();
    const double oldStep = d.Step();

    ASSERT_TRUE(w->Icon(kSpanDown)->IsEnabledButton());
    ClickAsAPerson(w->Icon(kSpanDown)->Widget());
    ASSERT_EQ(s.MainFFTIdx, 7);
    ASSERT_DOUBLE_EQ(d.Step(), oldStep / 2);
    const QImage shown = Shown();
    EXPECT_FALSE(HasPale(shown));  // no trace, no marker
    EXPECT_EQ(d.Markers().State(0), MarkerList::kNotMeasured);

    // Across the passband and 30 columns either side, on a row half-way between two level
    // lines: the overlay exactly over the new edges' columns, black beyond them, apart from
    // the tuning line, the cursor line at the pointer and the bar's grid lines.
    const int lo = d.BinToX(d.LowEdgeBin()), hi = d.BinToX(d.HighEdgeBin());
    ASSERT_GT(hi - lo, oldWidth + 4);  // twice as wide as before
    std::set<int> lines = {d.BinToX(d.TuneBin()), p.x};
    for (const SlideTick& t : d.Bar().Scale().Ticks())
        if (t.labelled) lines.insert(t.column);
    const int row = height * 7 / 15 + height / 30;
    std::optional<QRgb> overlay;
    std::vector<int> wrong;  // columns
    for (int x = std::max(lo - 30, 1); x < std::min(hi + 30, width - 1); ++x) {
        if (lines.count(x) != 0) continue;
        const QRgb c = shown.pixel(x, row) & 0xFFFFFFu;
        if (x >= lo && x < hi) {
            if (!overlay) overlay = c;
            if (c != *overlay || c == 0) wrong.push_back(x);
        } else if (c != 0) {
            wrong.push_back(x);
        }
    }
    EXPECT_TRUE(wrong.empty()) << lo << ".." << hi << ": " << ::testing::PrintToString(wrong);
}

}  // namespace
}  // namespace ui::mainwnd::testing
