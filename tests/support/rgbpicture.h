// Screenshots and picture files as RGB bytes for the road tests to look at.
#pragma once

#include <stb/stb_image.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace testsupport {

// Row by row from the top, three bytes a pixel; empty when the file could not be read.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool Empty() const { return rgb.empty(); }
};

// Reads the file into a picture of type P: an RgbPicture, or one derived from it with
// the test's own questions about its pixels.
template <class P = RgbPicture>
P LoadRgb(const std::filesystem::path& file) {
    P picture;
    int channels = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &picture.width, &picture.height, &channels, 3);
    if (!pixels) {
        picture.width = picture.height = 0;
        return picture;
    }
    picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

// The installation's screenshots ("shots/*.jpg") in the order they were taken.
inline std::vector<std::filesystem::path> ShotFiles(const std::filesystem::path& install) {
    std::vector<std::filesystem::path> shots;
    const std::filesystem::path folder = install / "shots";
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return shots;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".jpg") shots.push_back(entry.path());
    std::sort(shots.begin(), shots.end());
    return shots;
}

}  // namespace testsupport
