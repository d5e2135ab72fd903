// The interface font manager: the fonts the GUI has made and the private font
// files it has loaded, and the font table file that names them. The GUI
// subsystem's own work replaces the insides; this one loads nothing.
#pragma once

#include <string>
#include <unordered_map>

struct kvFont;

class IFACEFontManager {
public:
    static constexpr const char* DefaultFontTable = ".\\ini\\font.ini";
    static constexpr std::size_t InitialBuckets = 8;

    // Empty caches; no failure of its own.
    IFACEFontManager();
    IFACEFontManager(const IFACEFontManager&) = delete;
    IFACEFontManager& operator=(const IFACEFontManager&) = delete;

    const std::string& GetFontTableFile() const { return fontTableFile; }
    std::size_t FontCount() const { return fonts.size(); }
    std::size_t FontResourceCount() const { return fontResources.size(); }

private:
    std::unordered_map<std::string, kvFont*> fonts;      // by face and height
    std::unordered_map<std::string, int> fontResources;  // private font files by name, with use counts
    std::string fontTableFile;
};
