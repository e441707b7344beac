#pragma once
// Golden images: an exact, pixel-for-pixel compare of a rendered image with a PNG committed
// beside the tests (tests/golden/<name>.png of the test target's folder). A mismatch or a
// missing golden writes <name>-actual.png and <name>-diff.png (differing pixels red, equal ones
// dimmed) into golden-out/ of the build tree. TOLVANE_UPDATE_GOLDEN=1 rewrites the goldens.
// The test target needs tolvane_gui_goldens(<target>) in its CMakeLists.txt.

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace platform::gui::bench {

::testing::AssertionResult MatchesGolden(const QImage& actual, const std::string& goldenDir,
                                         const std::string& outDir, const std::string& name);

}  // namespace platform::gui::bench

#define EXPECT_MATCHES_GOLDEN(image, name) \
    EXPECT_TRUE(::platform::gui::bench::MatchesGolden((image), TOLVANE_GOLDEN_DIR, TOLVANE_GOLDEN_OUT, (name)))
