/*
 * Writes a set of plain-coloured menu pictures and two fonts into a folder, and registers pictures
 * and fonts of the same names in a menu catalogue. The pictures are first composed as recipe text,
 * which the picture writer parses and turns into files. The part tables serve both sides: each
 * rectangle painted on a sheet is also the one registered as a sub-image, so a test can tell by
 * colour which image was drawn. A changed rectangle therefore belongs in the table, not in one of
 * the two functions.
 */
#include "tests/support/menupictures.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "mainmenu/uigfxcatalogue.h"
#include "tools/mkpictures/picturewriter.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Where the installation takes its fonts from as well.
constexpr const char* kMenuSystemFonts = "/usr/share/fonts/truetype/liberation2";

std::string MenuHex(MenuColour c) {
    // Room for exactly "#", six digits and the terminator, which holds as long as each component
    // is at most 255. The colour 255, 0, 16 gives "#ff0010".
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// Ends in a newline so that calls can be strung together. The cursor's alpha call, for instance,
// yields "rect 0 0 16 32 #ffffff".
std::string MenuRectLine(int x, int y, int w, int h, MenuColour c) {
    return "rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
           std::to_string(h) + " " + MenuHex(c) + "\n";
}

// These two are used for the alpha pictures, where white and black stand for coverage rather than
// for a colour to be seen.
const MenuColour kMenuOpaque{255, 255, 255};
const MenuColour kMenuClear{0, 0, 0};

// A rectangle in its sheet's pixels, with the number it is registered under and the colour it is
// painted in.
struct MenuPart {
    std::int32_t image;
    int x, y, w, h;
    MenuColour colour;
};

// Sheet 2 and 73 parts, in painting order (71 after 68, whose top row it takes).
const MenuPart kSheet2Parts[] = {
    {21, 0, 223, 9, 16, MenuImage21},      {46, 108, 13, 148, 10, MenuPowerBarFront},
    {47, 108, 0, 148, 10, MenuPowerBarBack}, {66, 97, 91, 31, 16, MenuFrames[0]},
    {67, 128, 91, 31, 16, MenuFrames[1]},  {68, 159, 91, 31, 16, MenuFrames[2]},
    {69, 191, 91, 31, 16, MenuFrames[3]},  {70, 223, 91, 31, 16, MenuFrames[4]},
    {71, 159, 76, 31, 16, MenuFrames[5]},
};
const MenuPart kSheet73Parts[] = {
    {74, 40, 1, 38, 4, MenuImage74},   {75, 40, 5, 38, 4, MenuImage75}, {80, 160, 1, 62, 11, MenuImage80},
    {83, 223, 2, 32, 11, MenuImage83}, {92, 30, 1, 9, 10, MenuImage92}, {93, 20, 11, 5, 5, MenuImage93},
};
const MenuPart kSheet138Part{139, 0, 0, 96, 82, MenuImage139};
// The numbering has gaps (07, 12 and 14 are absent), so a logo's index is not its file number:
// index 6 is file 08 and is painted in MenuFactionLogo(6).
const char* const kMenuFactionFiles[MenuFactionLogoCount] = {"01", "02", "03", "04", "05", "06",
                                                             "08", "09", "10", "11", "13", "15"};

// A "picture" line opens each file with its name, format and size, and the fill and rect lines
// after it belong to that file until the next "picture" line. The order of the lines matters,
// since later rectangles cover earlier ones and the ground colour has to come first.
std::string MenuRecipes() {
    std::string text;
    text += "picture GFX/MainMenu/mmCursor.bmp bmp24 32x32\nfill " + MenuHex(MenuCursor) + "\n";
    text += "picture GFX/MainMenu/mmCursor_alpha.bmp bmp24 32x32\nfill " + MenuHex(kMenuClear) + "\n" +
            MenuRectLine(0, 0, 16, 32, kMenuOpaque);
    // Four quarters of 400 x 300 cover the whole 800 x 600, so no fill is needed.
    text += "picture GFX/MainMenu/MenuBackdrop_800x600.bmp bmp24 800x600\n" +
            MenuRectLine(0, 0, 400, 300, MenuBackdropTopLeft) + MenuRectLine(400, 0, 400, 300, MenuBackdropTopRight) +
            MenuRectLine(0, 300, 400, 300, MenuBackdropBottomLeft) +
            MenuRectLine(400, 300, 400, 300, MenuBackdropBottomRight);
    text += "picture GFX/MainMenu/mmbuttons1.bmp bmp24 256x256\nfill " + MenuHex(MenuSheet2Ground) + "\n";
    for (const MenuPart& p : kSheet2Parts) text += MenuRectLine(p.x, p.y, p.w, p.h, p.colour);
    // Wider than tall and taller than wide, as the menu's own sheets are: on the driver
    // each sits in part of a square texture.
    text += "picture GFX/MainMenu/mmbuttons2.bmp bmp24 256x64\nfill " + MenuHex(MenuSheet73Ground) + "\n";
    for (const MenuPart& p : kSheet73Parts) text += MenuRectLine(p.x, p.y, p.w, p.h, p.colour);
    // The white upper 32 rows take in all parts of sheet 73, the lowest of which (image 93) ends
    // at row 16. A part moved below row 32 would fall in the black half.
    text += "picture GFX/MainMenu/mmbuttons2a.bmp bmp24 256x64\nfill " + MenuHex(kMenuClear) + "\n" +
            MenuRectLine(0, 0, 256, 32, kMenuOpaque);
    // The part takes the upper 82 of 128 rows at full width, which leaves the ground colour
    // visible in the 46 rows below it.
    text += "picture GFX/MainMenu/mmfahndung3.bmp bmp24 96x128\nfill " + MenuHex(MenuSheet138Ground) + "\n" +
            MenuRectLine(kSheet138Part.x, kSheet138Part.y, kSheet138Part.w, kSheet138Part.h, kSheet138Part.colour);
    text += "picture GFX/MainMenu/mmbuttons3.bmp bmp24 256x256\nfill " + MenuHex(MenuSheet106Ground) + "\n" +
            MenuRectLine(0, 244, 81, 12, MenuImage131);
    // Only the 800 x 600 backdrop is read at the tests' screen size; the others are there
    // as an installation has them, small and of one colour.
    for (const char* size : {"1024x768", "1280x1024", "1600x1200"})
        text += std::string("picture GFX/MainMenu/MenuBackdrop_") + size + ".bmp bmp24 128x128\nfill " +
                MenuHex(MenuBackdropOther) + "\n";
    for (int i = 0; i < MenuFactionLogoCount; ++i)
        text += "picture GFX/MainMenu/factionlogos/faction" + std::string(kMenuFactionFiles[i]) +
                ".bmp bmp24 32x32\nfill " + MenuHex(MenuFactionLogo(i)) + "\n";
    return text;
}

}  // namespace

void WriteMenuPictures(const fs::path& folder) {
    for (const picturewriter::Picture& picture : picturewriter::ParseRecipes(MenuRecipes(), "menupictures")) {
        const fs::path target = folder / picture.name;
        // Recipe names contain subfolders such as factionlogos, which must exist before a file is
        // written there. Folders already present are no error.
        fs::create_directories(target.parent_path());
        picturewriter::WritePicture(picture, target);
    }
    fs::create_directories(folder / "Fonts");
    for (const char* name : {"KVLOGI18.ttf", "arial.ttf"}) {
        // Both names receive the same typeface, so text set in either font has Liberation Sans
        // glyphs.
        const fs::path source = fs::path(kMenuSystemFonts) / "LiberationSans-Regular.ttf";
        std::error_code error;
        // Overwriting lets the function run again on the same folder. The error code form is used
        // so that a missing system font is reported with its path in the exception below.
        fs::copy_file(source, folder / "Fonts" / name, fs::copy_options::overwrite_existing, error);
        if (error) throw std::runtime_error("cannot copy " + source.string() + ": " + error.message());
    }
}

// The paths are relative and match the names WriteMenuPictures creates, so they lead to its files
// only when resolved against the folder given to it.
void FillMenuCatalogue(CUIGfxCatalogue& catalogue) {
    const float white[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    catalogue.LoadImageWithAlpha(0, ".\\GFX\\MainMenu\\mmCursor.bmp", ".\\GFX\\MainMenu\\mmCursor_alpha.bmp");
    catalogue.LoadTiledImage(1, ".\\GFX\\MainMenu\\MenuBackdrop_800x600.bmp", 128);
    catalogue.LoadImage(2, ".\\GFX\\MainMenu\\mmbuttons1.bmp");
    // Sub-images name their sheet by the number it was loaded under, here 2, so the two numbers
    // must change together.
    for (const MenuPart& p : kSheet2Parts) catalogue.SetSubImage(p.image, 2, p.x, p.y, p.w, p.h);
    catalogue.MakeAnimation(72, 0.15f);
    // Frames 66 to 71 are the six MenuFrames parts of sheet 2, added in ascending order. The
    // animation has the number 72 to itself, and for that reason no part in the table uses it.
    for (std::int32_t frame = 66; frame <= 71; ++frame) catalogue.AddAnimationFrame(72, frame);
    catalogue.LoadImageWithAlpha(73, ".\\GFX\\MainMenu\\mmbuttons2.bmp", ".\\GFX\\MainMenu\\mmbuttons2a.bmp");
    for (const MenuPart& p : kSheet73Parts) catalogue.SetSubImage(p.image, 73, p.x, p.y, p.w, p.h);
    catalogue.LoadImage(138, ".\\GFX\\MainMenu\\mmfahndung3.bmp");
    catalogue.SetSubImage(kSheet138Part.image, 138, kSheet138Part.x, kSheet138Part.y, kSheet138Part.w,
                          kSheet138Part.h);
    catalogue.SetSubImage(MenuSolidFillImage, -1, 0, 0, 40, 20);
    catalogue.AddFont(".\\Fonts\\KVLOGI18.ttf", "kvloginreg", 9, white);
    catalogue.AddFont(".\\Fonts\\arial.ttf", "arial", 10, white);
}

}  // namespace testsupport
