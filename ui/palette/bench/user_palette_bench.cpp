// The colour picker's work: one drag step (the user palette computed into the second table and
// exchanged under a lock, as under the main plot's) against the waterfall's own per-line work
// with a palette, a 2350-column line looked up through the table; and the field drawn once at
// the first paint (the picker's field, pixels set one by one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gui/mem_dc.h"
#include "ui/palette/color_picker.h"
#include "ui/palette/user_palette.h"
#include "ui/palette/waterfall_palettes.h"

namespace {

using ui::palette::PaletteTable;
using ui::palette::WaterfallPalettes;

constexpr int kW = ui::palette::CColorPicker::kFieldWidth;
constexpr int kH = ui::palette::CColorPicker::kFieldHeight;

void BM_DragStep(benchmark::State& state) {
    WaterfallPalettes palettes;
    std::recursive_mutex lock;
    int k = 0;
    for (auto _ : state) {
        const platform::gui::Point p2{k % kW, (k * 7) % kH};
        ui::palette::ComputeUserPalette({10, 230}, p2, kW, kH, palettes.UserBackTable());
        palettes.SwapUserTable(&lock);
        benchmark::DoNotOptimize(palettes.Table(ui::palette::kUserPalette)[255]);
        ++k;
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_DragStep);

void BM_WaterfallLineLookup(benchmark::State& state) {
    const WaterfallPalettes palettes;
    const auto table = palettes.Table(0);
    std::vector<int> levels(2350);
    for (size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<int>((i * 7) % 256);
    std::vector<std::uint32_t> line(levels.size());
    for (auto _ : state) {
        for (size_t i = 0; i < levels.size(); ++i) line[i] = table[static_cast<size_t>(levels[i])];
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(levels.size()));
}
BENCHMARK(BM_WaterfallLineLookup);

void BM_ColourField(benchmark::State& state) {
    platform::gui::MemDC dc(kW, kH);
    for (auto _ : state) {
        ui::palette::DrawColourField(dc, kW, kH);
        benchmark::DoNotOptimize(dc.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ColourField);

}  // namespace
