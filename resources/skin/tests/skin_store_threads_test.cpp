// The store paints at first use; threads that ask for the same bitmaps at once must all get
// the one painting.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "resources/skin/skin_store.h"

namespace {

using platform::gui::MemDC;
using resources::skin::LoadSkinBitmap;
using resources::skin::SkinCatalog;

MemDC Load(const resources::skin::SkinEntry& e) {
    return e.name.empty() ? LoadSkinBitmap(e.number) : LoadSkinBitmap(e.name);
}

TEST(SkinStoreThreads, ConcurrentFirstUsesGetTheSamePixels) {
    const auto& catalog = SkinCatalog();
    constexpr int kThreads = 4;
    std::vector<std::vector<MemDC>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each thread walks the catalog from a different place, so first uses collide.
            for (std::size_t i = 0; i < catalog.size(); ++i)
                got[t].push_back(Load(catalog[(i + t * 7) % catalog.size()]));
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t)
        for (std::size_t i = 0; i < catalog.size(); ++i) {
            const auto& e = catalog[(i + t * 7) % catalog.size()];
            EXPECT_EQ(got[t][i].Width(), e.width);
            EXPECT_TRUE(got[t][i].Image() == Load(e).Image()) << e.name << e.number;
        }
}

}  // namespace
