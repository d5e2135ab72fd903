/*
 * Helpers that keep little state of their own: folder creation turns a game path into a checked
 * disk path before touching the disk, and the listing filter trims what a directory handle
 * returns. The random functions draw from the one shared crt::rand sequence, so each call shifts
 * the numbers later callers get. The float comparisons and the curve share one tolerance of 0.001.
 */
#include "host/basefunc.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/paths.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "platform/crt/crt.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxPath = 271;
constexpr float kTolerance = 0.001f;

}  // namespace

bool CreateDirectoryPath(const char* path) {
    if (path == nullptr) return false;
    std::string folder(path);
    if (folder.size() > kMaxPath) {
        LogMessage("@ECreateDirectoryPath: path longer than %zu characters: %.40s...\n", kMaxPath, path);
        return false;
    }
    // Separators are unified first because the trimming and the search for the last component look
    // for backslashes only.
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::size_t lastSeparator = folder.rfind('\\');
    const std::size_t lastStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    // With "save/chars/a.txt" the last component starts at 11 and the path shrinks to
    // "save\chars\". A bare "a.txt" shrinks to nothing, which counts as success.
    if (folder.find('.', lastStart) != std::string::npos) folder.resize(lastStart);
    if (folder.empty()) return true;

    const auto resolved = ResolveDiskPath(GetBaseFolder(), folder);
    if (!resolved) {
        LogMessage("@ECreateDirectoryPath: refused %s\n", path);
        return false;
    }
    std::error_code ec;
    fs::create_directories(*resolved, ec);
    // The second test catches a path that exists but is no folder; ec is then clear, hence the
    // fixed text in the message.
    if (ec || !fs::is_directory(*resolved, ec)) {
        LogMessage("@ECreateDirectoryPath: cannot create %s: %s\n", resolved->c_str(),
                   ec ? ec.message().c_str() : "something else is in the way");
        return false;
    }
    return true;
}

VFileListing* kvVFile_ListDirectory(kvVFile* handle, const char* pattern) {
    if (handle == nullptr || !handle->directory) return nullptr;
    std::unique_ptr<VFileListing> listing = handle->directory->List();
    if (!listing) return nullptr;
    if (pattern != nullptr && std::strcmp(pattern, "*.dll") == 0) {
        std::erase_if(listing->entries, [](const VFileProperties& entry) {
            // find gives the first match: "a.dll" stays (1 + 4 = 5), "a.dll.dll" goes (5 against
            // 9). Case matters.
            const std::size_t at = entry.name.find(".dll");
            return at == std::string::npos || at + 4 != entry.name.size();
        });
    }
    return listing.release();
}

float RandomNormal() {
    int sum = 0;
    for (int i = 0; i < 6; ++i) {
        const int first = crt::rand();
        const int second = crt::rand();
        sum += second - first;
    }
    // Six differences of at most 32767 each add up to 196602, which scales the sum to -1..1.
    return static_cast<float>(sum) / 196602.0f;
}

float RandomRange(float a, float b) {
    // k runs from 1 to 1000, so for 0 and 10 the results go from 0.01 to 10 and a itself is not
    // returned.
    const int k = crt::rand() % 1000 + 1;
    return a + (b - a) * static_cast<float>(k) / 1000.0f;
}

int RandomInt() { return crt::rand(); }

bool FloatEquals(float a, float b) { return std::fabs(a - b) < kTolerance; }
bool FloatGreater(float a, float b) { return a > b + kTolerance; }
bool FloatLess(float a, float b) { return a < b - kTolerance; }
// The tolerance widens the test: a distance of exactly c already counts as exceeding.
bool FloatDistanceExceeds(float a, float b, float c) { return std::fabs(a - b) > c - kTolerance; }

bool CubicInterpolate(float t, const float p0[3], const float t0[3], const float p1[3], const float t1[3],
                      float out[3]) {
    if (t <= kTolerance) {
        for (int i = 0; i < 3; ++i) out[i] = p0[i];
        return true;
    }
    if (t >= 1.0f - kTolerance) {
        for (int i = 0; i < 3; ++i) out[i] = p1[i];
        return true;
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    for (int i = 0; i < 3; ++i) {
        // Hermite form written as powers of t. From 0 to 1 with zero tangents, c2 is 3 and c3 is
        // -2, so t = 0.5 gives 0.75 - 0.25 = 0.5.
        const float c2 = 3.0f * p1[i] - 3.0f * p0[i] - 2.0f * t0[i] - t1[i];
        const float c3 = 2.0f * p0[i] - 2.0f * p1[i] + t0[i] + t1[i];
        out[i] = p0[i] + t0[i] * t + c2 * t2 + c3 * t3;
    }
    return true;
}

bool IsPowerOfTwo(unsigned int n) { return (n & (n - 1)) == 0; }

int Log2OfPowerOfTwo(unsigned int n) {
    // Zero needs its own test because IsPowerOfTwo accepts it. For 8 the loop shifts three times
    // and returns 3.
    if (n == 0 || !IsPowerOfTwo(n)) return 0;
    int exponent = 0;
    while (n > 1) {
        n >>= 1;
        ++exponent;
    }
    return exponent;
}
