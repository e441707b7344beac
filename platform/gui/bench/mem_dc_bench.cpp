// MemDC's block copy, nearest stretch, constant-alpha blend and waterfall row against the
// same operations through QPainter on the same images (the peer a Qt program would use).
// Sizes are the main plot's (820 x 249), a skin band stretched by 200 pixels and the
// passband overlay.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

#include "platform/gui/mem_dc.h"

namespace {

using platform::gui::MemDC;

// The main plot's size; the blit, blend and row cases use it, so their item counts are pixels of
// this area.
constexpr int kPlotW = 820;
constexpr int kPlotH = 249;

// A w x h bitmap of opaque pixels that vary with x, y and seed, so each copy moves changing data;
// the product wraps in 32 bits and only its low 24 are kept. With seed 97, pixel (1, 0) is
// 0xFF000061.
MemDC Filled(int w, int h, std::uint32_t seed) {
    MemDC dc(w, h);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dc.Image().scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (seed * (x + 7 * y) & 0xFFFFFF);
    }
    return dc;
}

void BM_BlitOurs(benchmark::State& state) {
    MemDC src = Filled(kPlotW, kPlotH, 2654435761u), dst(kPlotW, kPlotH);
    for (auto _ : state) {
        dst.BitBlt(0, 0, kPlotW, kPlotH, src, 0, 0);
        // Passing the destination's bits to DoNotOptimize keeps the compiler from dropping a copy
        // whose result is never read.
        benchmark::DoNotOptimize(dst.Image().constBits());
    }
    // Items per second then reads as pixels per second: 820 x 249 = 204180 pixels per iteration.
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}

void BM_BlitQPainter(benchmark::State& state) {
    MemDC src = Filled(kPlotW, kPlotH, 2654435761u), dst(kPlotW, kPlotH);
    for (auto _ : state) {
        // A painter is made and ended on each iteration, so its setup is part of the measured
        // time, as it would be in a paint handler.
        QPainter p(&dst.Image());
        // Source mode writes the source pixels over the destination without blending.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, src.Image());
        p.end();
        benchmark::DoNotOptimize(dst.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * kPlotW * kPlotH);
}

// The display area of the skin (821 x 271) stretched into a window 200 pixels larger each way.
void BM_StretchOurs(benchmark::State& state) {
    MemDC src = Filled(821, 271, 40503u), dst(1021, 471);
    for (auto _ : state) {
        // Scales by about 1.24 across (1021 / 821) and 1.74 down (471 / 271).
        dst.StretchBlt(0, 0, 1021, 471, src, 0, 0, 821, 271);
        benchmark::DoNotOptimize(dst.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * 1021 * 471);
}

void BM_StretchQPainter(benchmark::State& state) {
    MemDC src = Filled(821, 271, 40503u), dst(1021, 471);
    for (auto _ : state) {
        QPainter p(&dst.Image());
        // With smooth transform off, QPainter samples the nearest pixel, the same kind of stretch
        // as the one it is set against.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(0, 0, 1021, 471), src.Image(), QRect(0, 0, 821, 271));
        p.end();
        benchmark::DoNotOptimize(dst.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * 1021 * 471);
}

// The passband overlay: a 0x364545 block blended at alpha 96 over the plot, 200 columns wide.
void BM_AlphaOurs(benchmark::State& state) {
    MemDC overlay(200, kPlotH), dst = Filled(kPlotW, kPlotH, 97u);
    overlay.FillRect({0, 0, 200, kPlotH}, 0x364545);
    for (auto _ : state) {
        // Blends into columns 300 to 499 over the full height, at alpha 96 of 255.
        dst.AlphaBlend(300, 0, 200, kPlotH, overlay, 0, 0, 200, kPlotH, 96);
        benchmark::DoNotOptimize(dst.Image().constBits());
    }
    // Only the blended pixels count: 200 x 249 = 49800 per iteration.
    state.SetItemsProcessed(state.iterations() * 200 * kPlotH);
}

void BM_AlphaQPainter(benchmark::State& state) {
    MemDC overlay(200, kPlotH), dst = Filled(kPlotW, kPlotH, 97u);
    overlay.FillRect({0, 0, 200, kPlotH}, 0x364545);
    for (auto _ : state) {
        QPainter p(&dst.Image());
        // Alpha 96 as QPainter's opacity from 0 to 1, about 0.376.
        p.setOpacity(96.0 / 255.0);
        p.drawImage(300, 0, overlay.Image());
        p.end();
        benchmark::DoNotOptimize(dst.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * 200 * kPlotH);
}

// One waterfall row of the plot's width.
void BM_DibRowOurs(benchmark::State& state) {
    MemDC ring(kPlotW, kPlotH);
    std::vector<std::uint32_t> line(kPlotW, 0x00336699);
    int row = 0;
    for (auto _ : state) {
        ring.SetDIBits32(0, row, kPlotW, 1, line.data());
        // Steps up one row each time and wraps from 0 to 248, so the rows go into the bitmap as a
        // ring.
        row = row == 0 ? kPlotH - 1 : row - 1;
        benchmark::DoNotOptimize(ring.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * kPlotW);
}

void BM_DibRowQPainter(benchmark::State& state) {
    MemDC ring(kPlotW, kPlotH);
    std::vector<std::uint32_t> line(kPlotW, 0x00336699);
    int row = 0;
    for (auto _ : state) {
        // This QImage constructor wraps line's memory without copying it, so the time is the draw,
        // not a copy of the row.
        const QImage one(reinterpret_cast<const uchar*>(line.data()), kPlotW, 1, QImage::Format_RGB32);
        QPainter p(&ring.Image());
        p.drawImage(0, row, one);
        p.end();
        row = row == 0 ? kPlotH - 1 : row - 1;
        benchmark::DoNotOptimize(ring.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * kPlotW);
}

// Each case is registered next to its QPainter peer, so the report lists them in pairs.
BENCHMARK(BM_BlitOurs);
BENCHMARK(BM_BlitQPainter);
BENCHMARK(BM_StretchOurs);
BENCHMARK(BM_StretchQPainter);
BENCHMARK(BM_AlphaOurs);
BENCHMARK(BM_AlphaQPainter);
BENCHMARK(BM_DibRowOurs);
BENCHMARK(BM_DibRowQPainter);

}  // namespace
