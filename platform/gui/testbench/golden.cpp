/*
 * Compares a rendered image with a stored PNG pixel for pixel, after converting both to 32-bit RGB
 * so that a difference of format alone does not fail. When the update variable is exactly "1", the
 * golden is written instead and the check succeeds. A mismatch or a missing golden saves the
 * actual image, and for a mismatch a diff image too, into the output folder, and the failure
 * message names those paths.
 */
#include "platform/gui/testbench/golden.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform::gui::bench {
namespace {

namespace fs = std::filesystem;

bool UpdateRequested() {
    const char* v = std::getenv("TOLVANE_UPDATE_GOLDEN");
    return v && std::strcmp(v, "1") == 0;
}

// The diff has the actual image's size, and pixels beyond the golden's bounds count as different,
// so a size mismatch shows up as red bands. Equal pixels are kept at a quarter of their
// brightness: (200,100,40) becomes (50,25,10).
QImage DiffImage(const QImage& actual, const QImage& golden) {
    QImage diff(actual.size(), QImage::Format_RGB32);
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const bool inside = x < golden.width() && y < golden.height();
            if (inside && golden.pixel(x, y) == a)
                diff.setPixel(x, y, qRgb(qRed(a) / 4, qGreen(a) / 4, qBlue(a) / 4));
            else
                diff.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return diff;
}

}  // namespace

::testing::AssertionResult MatchesGolden(const QImage& actualIn, const std::string& goldenDir,
                                         const std::string& outDir, const std::string& name) {
    const QImage actual = actualIn.convertToFormat(QImage::Format_RGB32);
    const fs::path goldenPath = fs::path(goldenDir) / (name + ".png");
    if (UpdateRequested()) {
        fs::create_directories(goldenDir);
        if (!actual.save(QString::fromStdString(goldenPath.string()), "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath;
        return ::testing::AssertionSuccess() << "rewrote " << goldenPath;
    }
    QImage golden;
    const bool loaded = golden.load(QString::fromStdString(goldenPath.string()), "PNG");
    if (loaded) golden = golden.convertToFormat(QImage::Format_RGB32);
    // The size is checked before the pixel compare. A failed load leaves loaded false, which
    // selects the missing-golden message below.
    if (loaded && golden.size() == actual.size() && golden == actual) return ::testing::AssertionSuccess();

    fs::create_directories(outDir);
    const fs::path actualPath = fs::path(outDir) / (name + "-actual.png");
    const fs::path diffPath = fs::path(outDir) / (name + "-diff.png");
    actual.save(QString::fromStdString(actualPath.string()), "PNG");
    auto failure = ::testing::AssertionFailure();
    if (!loaded) {
        failure << "no golden " << goldenPath << " (TOLVANE_UPDATE_GOLDEN=1 writes it); actual: " << actualPath;
        return failure;
    }
    DiffImage(actual, golden).save(QString::fromStdString(diffPath.string()), "PNG");
    failure << "image differs from " << goldenPath << " (golden " << golden.width() << "x" << golden.height()
            << ", actual " << actual.width() << "x" << actual.height() << "); actual: " << actualPath
            << ", diff: " << diffPath;
    return failure;
}

}  // namespace platform::gui::bench
