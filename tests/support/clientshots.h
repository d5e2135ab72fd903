// What the installed client leaves behind for a road test: its screenshots read back as
// RGB pictures, and the controller hook's entry that starts a scripted NPC dialogue.
// Header only.
#pragma once

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

struct ClientShot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows from the top, three bytes a pixel

    // The pixels of the rectangle (clamped to the picture) whose colour differs from the
    // other shot's by more than the tolerance (summed over the channels).
    long ChangedFrom(const ClientShot& other, int left, int top, int right, int bottom, int tolerance = 60) const {
        if (other.rgb.size() != rgb.size()) return -1;
        long changed = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
                int difference = 0;
                for (int c = 0; c < 3; ++c) difference += std::abs(rgb[at + c] - other.rgb[at + c]);
                changed += difference > tolerance;
            }
        return changed;
    }
};

// Empty when the file is missing or no picture.
inline ClientShot LoadClientShot(const std::filesystem::path& file) {
    ClientShot shot;
    int channels = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &shot.width, &shot.height, &channels, 3);
    if (!pixels) return shot;
    shot.rgb.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * shot.height * 3);
    stbi_image_free(pixels);
    return shot;
}

// "<frame>@112:..." : the dialogue start record (40 bytes) with no NPC and no mission,
// naming the dialog script.
inline std::string DialogueStartEntry(long frame, const std::string& script) {
    const std::string zeros(16, '0');
    return std::to_string(frame) + "@112:" + zeros + zeros + zeros + "'" + script + "'" + zeros;
}

}  // namespace testsupport
