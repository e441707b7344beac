/*
 * Checks MatchesGolden against a 4 by 3 golden image written into a fresh folder under the
 * configured golden output path. An equal image passes and writes nothing. A one-pixel change
 * fails and writes the actual image plus a diff that marks that pixel. A missing golden fails but
 * still writes the actual image, and a change of size fails.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>

#include "platform/gui/testbench/golden.h"

namespace {

namespace fs = std::filesystem;
using platform::gui::bench::MatchesGolden;

TEST(Golden, AMismatchWritesTheActualAndADiffThatMarksTheChangedPixels) {
    if (std::getenv("TOLVANE_UPDATE_GOLDEN")) GTEST_SKIP() << "rewriting goldens";
    const fs::path dir = fs::path(TOLVANE_GOLDEN_OUT) / "golden-selftest";
    // The folder is removed first, so that files left by an earlier run cannot satisfy the
    // existence checks below.
    fs::remove_all(dir);
    fs::create_directories(dir / "golden");
    QImage golden(4, 3, QImage::Format_RGB32);
    golden.fill(qRgb(10, 20, 30));
    ASSERT_TRUE(golden.save(QString::fromStdString((dir / "golden" / "card.png").string()), "PNG"));

    EXPECT_TRUE(MatchesGolden(golden, (dir / "golden").string(), (dir / "out").string(), "card"));
    EXPECT_FALSE(fs::exists(dir / "out" / "card-actual.png"));

    QImage actual = golden.copy();
    // Only one channel of pixel (2, 1) changes, and only by one, yet the match fails.
    actual.setPixel(2, 1, qRgb(10, 20, 31));
    EXPECT_FALSE(MatchesGolden(actual, (dir / "golden").string(), (dir / "out").string(), "card"));
    QImage written, diff;
    ASSERT_TRUE(written.load(QString::fromStdString((dir / "out" / "card-actual.png").string())));
    ASSERT_TRUE(diff.load(QString::fromStdString((dir / "out" / "card-diff.png").string())));
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), actual);
    // The changed pixel is marked pure red in the diff, and an unchanged pixel is some other
    // colour.
    EXPECT_EQ(diff.pixel(2, 1), qRgb(255, 0, 0));
    EXPECT_NE(diff.pixel(0, 0), qRgb(255, 0, 0));

    // With no golden named "missing", the match fails and the actual image is still written for
    // inspection.
    EXPECT_FALSE(MatchesGolden(actual, (dir / "golden").string(), (dir / "out").string(), "missing"));
    EXPECT_TRUE(fs::exists(dir / "out" / "missing-actual.png"));
    EXPECT_FALSE(MatchesGolden(actual.copy(0, 0, 3, 3), (dir / "golden").string(), (dir / "out").string(), "card"));
}

}  // namespace
