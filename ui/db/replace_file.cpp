#include "ui/db/replace_file.h"

#include <random>
#include <system_error>

#include "platform/exclusive_file.h"
#include "platform/file_identity.h"
#include "platform/stale_temporaries.h"
#include "ui/db/db_text.h"

namespace ui {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kTemporaryDigits = 16;
constexpr std::string_view kTemporaryEnd = ".tmp";
}  // namespace

bool IsReplaceTemporaryOf(std::string_view name, std::string_view fileName) {
    std::string prefix(fileName);
    // The dot, the 16 digits and ".tmp" mirror the names ReplaceFile draws, so only its own
    // leftovers match.
    prefix += '.';
    return platform::IsTemporaryName(name, prefix, kTemporaryDigits, kTemporaryEnd);
}

bool ReplaceFile(const fs::path& file, const void* data, std::size_t size, std::string& why,
                 const fs::path& name) {
    // Names drawn apart per thread; a name another save holds is drawn again.
    thread_local std::mt19937_64 names{std::random_device{}()};
    platform::ExclusiveFile temp;
    fs::path tempPath;
    const auto cannotCreate = [&] {
        why = "cannot create a file in " + file.parent_path().string() + ": " + temp.LastError();
        return false;
    };
    for (int attempt = 0; attempt < 16 && !temp.IsOpen(); ++attempt) {
        tempPath = file;
        tempPath += Format(".%016llx", static_cast<unsigned long long>(names()));
        tempPath += kTemporaryEnd;
        // A failed create on a name that exists means another save holds that name, so another one
        // is drawn. A failure with no such file is a real error and ends the call at once.
        if (!temp.Create(tempPath) && !fs::exists(tempPath)) return cannotCreate();
    }
    if (!temp.IsOpen()) return cannotCreate();
    // The temporary's identity is taken before the rename so that the final check can tell whether
    // name still reaches this file.
    const std::optional<platform::FileIdentity> written = temp.Identity();
    std::error_code error;
    if (!written || !temp.Append(data, size) || !temp.SyncAndClose()) {
        why = "cannot write " + file.string() + ": " + temp.LastError();
        // The temporary is removed on every failure, so no partial file stays beside the target.
        fs::remove(tempPath, error);
        return false;
    }
    fs::rename(tempPath, file, error);
    if (error) {
        why = "cannot replace " + file.string() + ": " + error.message();
        fs::remove(tempPath, error);
        return false;
    }
    // With a name given, the result of LeadsElsewhere becomes the error text, and an empty string
    // means success.
    if (!name.empty()) why = platform::LeadsElsewhere(name, file, *written);
    return why.empty();
}

}  // namespace ui
