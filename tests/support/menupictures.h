// Test pictures and fonts for the start menu's graphics catalogue: sheets painted in
// flat regions of distinct colours, so a pixel read back from the screen tells which
// image (or which part of a sheet) was drawn, and a catalogue filled with them under
// the menu's own numbers and rectangles.
//
// Files (below the folder given to WriteMenuPictures; 24-bit BMP):
//   GFX/MainMenu/mmCursor.bmp         32 x 32, all MenuCursor
//   GFX/MainMenu/mmCursor_alpha.bmp   32 x 32, alpha 255 for x < 16, 0 for x >= 16
//   GFX/MainMenu/MenuBackdrop_800x600.bmp   800 x 600, four 400 x 300 quadrants
//   GFX/MainMenu/mmbuttons1.bmp       256 x 256, sheet of image 2
//   GFX/MainMenu/mmbuttons2.bmp       256 x 64, sheet of image 73
//   GFX/MainMenu/mmbuttons2a.bmp      256 x 64, its alpha: 255 for y < 32, 0 for y >= 32
//   GFX/MainMenu/mmfahndung3.bmp      96 x 128, sheet of image 138
//   GFX/MainMenu/mmbuttons3.bmp       256 x 256, sheet of image 106: MenuSheet106Ground,
//                                     its part 131 (0, 244, 81 x 12) MenuImage131
//   GFX/MainMenu/MenuBackdrop_1024x768.bmp, _1280x1024, _1600x1200
//                                     128 x 128 each, all MenuBackdropOther
//   GFX/MainMenu/factionlogos/faction01.bmp ... faction15.bmp (the shell's twelve)
//                                     32 x 32 each, logo i (0-11) all MenuFactionLogo(i)
//   Fonts/KVLOGI18.ttf, Fonts/arial.ttf   copies of the system's Liberation Sans
//
// Catalogue images (FillMenuCatalogue; number: what, its rectangle, its colour):
//   0   own bitmap with alpha (the cursor), 32 x 32: MenuCursor where x < 16, clear beyond
//   1   tiled backdrop (128-pixel tiles), 800 x 600 at the reference size: quadrants
//       MenuBackdropTopLeft, ...TopRight, ...BottomLeft, ...BottomRight
//   2   own sheet, 256 x 256: MenuSheet2Ground where no part below lies
//   21  part of 2 at (0, 223), 9 x 16: MenuImage21
//   46  part of 2 at (108, 13), 148 x 10: MenuPowerBarFront (the sheet's (108,13)-(256,23))
//   47  part of 2 at (108, 0), 148 x 10: MenuPowerBarBack (the sheet's (108,0)-(256,10))
//   66..70  parts of 2 at x 97, 128, 159, 191, 223, y 91, 31 x 16: MenuFrames[0..4]
//   71  part of 2 at (159, 76), 31 x 16: MenuFrames[5]; it also covers row 91 of 68
//   72  animation of 66..71, 0.15 s per frame
//   73  own sheet with alpha, 256 x 64: MenuSheet73Ground, clear for y >= 32
//   74  part of 73 at (40, 1), 38 x 4: MenuImage74
//   75  part of 73 at (40, 5), 38 x 4: MenuImage75
//   80  part of 73 at (160, 1), 62 x 11: MenuImage80
//   83  part of 73 at (223, 2), 32 x 11: MenuImage83
//   92  part of 73 at (30, 1), 9 x 10: MenuImage92
//   93  part of 73 at (20, 11), 5 x 5: MenuImage93
//   138 own sheet, 96 x 128: MenuSheet138Ground outside 139 (below it)
//   139 part of 138 at (0, 0), 96 x 82: MenuImage139
//   156 solid fill, 40 x 20: the catalogue's fill colour (10, 10, 10, 200)
// Sample a pixel inside a part: at its edges the drawing filters in the neighbouring
// pixels of the sheet.
// With the catalogue's image flag on (the default) pictures are drawn additively, so a
// pixel shows its colour exactly over black; with it off they cover what lies below.
// Fonts: 0 ".\Fonts\KVLOGI18.ttf" face "kvloginreg" size 9, 1 ".\Fonts\arial.ttf" face
// "arial" size 10, both white.
#pragma once

#include <cstdint>
#include <filesystem>

class CUIGfxCatalogue;

namespace testsupport {

struct MenuColour {
    std::uint8_t r, g, b;
};

inline constexpr std::int32_t MenuImageCount = 159;  // as the shell makes its catalogue
inline constexpr std::int32_t MenuSolidFillImage = 156;

inline constexpr MenuColour MenuCursor{250, 200, 50};
inline constexpr MenuColour MenuBackdropTopLeft{200, 40, 40};
inline constexpr MenuColour MenuBackdropTopRight{40, 200, 40};
inline constexpr MenuColour MenuBackdropBottomLeft{40, 40, 200};
inline constexpr MenuColour MenuBackdropBottomRight{200, 200, 40};
inline constexpr MenuColour MenuSheet2Ground{64, 64, 64};
inline constexpr MenuColour MenuImage21{32, 32, 224};
inline constexpr MenuColour MenuPowerBarFront{32, 224, 32};
inline constexpr MenuColour MenuPowerBarBack{224, 32, 32};
inline constexpr MenuColour MenuFrames[6] = {{224, 224, 32}, {32, 224, 224}, {224, 32, 224},
                                             {224, 128, 32}, {128, 32, 224}, {32, 128, 224}};
inline constexpr MenuColour MenuSheet73Ground{96, 96, 96};
inline constexpr MenuColour MenuImage74{240, 160, 32};
inline constexpr MenuColour MenuImage75{160, 240, 32};
inline constexpr MenuColour MenuImage80{32, 160, 240};
inline constexpr MenuColour MenuImage83{240, 32, 160};
inline constexpr MenuColour MenuImage92{160, 32, 240};
inline constexpr MenuColour MenuImage93{32, 240, 160};
inline constexpr MenuColour MenuSheet138Ground{80, 120, 200};
inline constexpr MenuColour MenuImage139{200, 120, 80};
inline constexpr MenuColour MenuSheet106Ground{112, 48, 160};
inline constexpr MenuColour MenuImage131{48, 160, 112};
inline constexpr MenuColour MenuBackdropOther{150, 150, 20};
inline constexpr int MenuFactionLogoCount = 12;
// Distinct for every logo and from the colours above.
constexpr MenuColour MenuFactionLogo(int i) {
    return {std::uint8_t(20 + 18 * i), std::uint8_t(230 - 15 * i), std::uint8_t(90 + 11 * i)};
}

// Writes the files above below the folder (made as needed); throws std::runtime_error
// when one cannot be written or a system font is missing.
void WriteMenuPictures(const std::filesystem::path& folder);

// Loads the images and fonts above into a catalogue of at least MenuImageCount images,
// by the relative names ".\GFX\MainMenu\..." and ".\Fonts\...": the catalogue's engine
// manager must read the folder WriteMenuPictures wrote (its base folder), and the fonts
// are found from the working folder. Throws what the catalogue throws.
void FillMenuCatalogue(CUIGfxCatalogue& catalogue);

}  // namespace testsupport
