/*
 * Builds the list of the library's pictures, with family, id, index, pixel size and path, and
 * answers lookups in it. build() runs on the first call of catalogue(); bitmapById() and entryOf()
 * then scan that list and return a copy of the match. Ids are unique only among the bitmap
 * resources, so a lookup by id has to skip the other families. The sizes are written down here,
 * not read from the pictures, and have to be changed along with them.
 */
#include "skin/engine/catalogue.h"

#include <algorithm>

namespace vornform::art {
namespace {

struct Size { int w, h; };

// Takes the pattern's id, not its position in the list; an id without a case of its own gets 500 x
// 16.
Size menuPatternSize(int n)
{
    switch (n) {
    case 3: case 5: case 6: case 27: return {500, 10};
    case 4: case 25: case 26: case 28: case 32: return {519, 6};
    case 8: return {519, 17};
    case 9: case 10: case 12: return {519, 16};
    case 11: return {291, 7};
    case 14: return {519, 9};
    case 15: return {500, 18};
    case 19: return {1024, 16};
    case 22: case 29: case 30: return {962, 15};
    case 23: return {962, 16};
    case 24: return {640, 13};
    default: return {500, 16};  // 1, 2, 7, 13, 16-18, 20, 21, 100
    }
}

// The skin is used as an index without a check and must be 0 to 23.
Size pressBarSize(int skin)
{
    static const Size sizes[kSkinCount] = {
        {14, 19}, {14, 23}, {14, 24}, {14, 23}, {22, 18}, {22, 23}, {25, 27}, {17, 20},
        {17, 25}, {17, 24}, {17, 27}, {19, 16}, {19, 25}, {19, 19}, {19, 17}, {19, 19},
        {19, 25}, {19, 23}, {19, 23}, {19, 16}, {85, 20}, {19, 17}, {18, 18}, {19, 17}};
    return sizes[skin];
}

Size verticalThumbSize(int skin)
{
    switch (skin) {
    case 0: case 7: case 19: case 20: return {21, 9};
    case 1: return {20, 8};
    case 6: case 13: return {19, 8};
    default: return {21, 8};
    }
}

std::string bmp(const std::string& folder, int n)
{
    return folder + "/" + std::to_string(n) + ".bmp";
}

// Families are appended in the order of the enum, which the header promises to callers.
std::vector<Entry> build()
{
    std::vector<Entry> all;
    // The strip of skin 4 is one pixel lower than the others.
    for (int s = 0; s < kSkinCount; ++s)
        all.push_back({Family::CaptionStrip, 1100 + s, s, 640, s == 4 ? 49 : 50, bmp("bmp", 1100 + s)});
    for (int s = 0; s < kSkinCount; ++s)
        all.push_back({Family::BorderStrip, 1200 + s, s, 70, 10, bmp("bmp", 1200 + s)});
    // There is no pattern 31, so the ids run 1 to 30, then 32 and 100. The index repeats the id
    // instead of counting on.
    std::vector<int> patterns;
    for (int n = 1; n <= 30; ++n)
        patterns.push_back(n);
    patterns.push_back(32);
    patterns.push_back(100);
    for (int n : patterns) {
        const Size z = menuPatternSize(n);
        all.push_back({Family::MenuPattern, n, n, z.w, z.h, bmp("bmp", n)});
    }
    for (int s = 0; s < kSkinCount; ++s) {
        const Size z = pressBarSize(s);
        all.push_back({Family::PressBarFill, 3000 + s, s, z.w, z.h, bmp("bmp", 3000 + s)});
    }
    for (int s = 0; s < kSkinCount; ++s)
        all.push_back({Family::ButtonFaceStrip, 4000 + s, s, 90, 21, bmp("bmp", 4000 + s)});
    for (int s = 0; s < kSkinCount; ++s) {
        const Size z = verticalThumbSize(s);
        all.push_back({Family::VerticalThumb, 5000 + s, s, z.w, z.h, bmp("bmp", 5000 + s)});
    }
    // The vertical thumb turned on its side, width and height swapped: skin 1 has 20 x 8 there and
    // 8 x 20 here.
    for (int s = 0; s < kSkinCount; ++s) {
        const Size z = verticalThumbSize(s);
        all.push_back({Family::HorizontalThumb, 5100 + s, s, z.h, z.w, bmp("bmp", 5100 + s)});
    }
    for (int i = 0; i < 8; ++i)
        all.push_back({Family::ToolboxBitmap, 30000 + i, i, 16, 15, bmp("bmp", 30000 + i)});
    // From here to the icons the id is just the index, so these ids overlap those of the menu
    // patterns.
    for (int s = 0; s < kSkinCount; ++s)
        all.push_back({Family::CheckCellStrip, s, s, 13, 156, bmp("check", s)});
    for (int s = 0; s < kSkinCount; ++s)
        all.push_back({Family::OptionCellStrip, s, s, 52, 26, bmp("option", s)});
    for (int i = 0; i < 4; ++i)
        all.push_back({Family::BalloonIcon, i, i, 16, 16, bmp("balloon", i)});
    for (int i = 0; i < 8; ++i)
        all.push_back({Family::ControlIcon, i, i, 32, 32, bmp("icon", i)});
    all.push_back({Family::Cursor, 101, 0, 32, 32, bmp("cursor", 101)});
    return all;
}

// Relies on the order of the enum: a new family placed before ToolboxBitmap counts as a bitmap
// resource.
bool isBitmapResource(Family f)
{
    return f <= Family::ToolboxBitmap;
}

} // namespace

const std::vector<Entry>& catalogue()
{
    static const std::vector<Entry> all = build();
    return all;
}

std::optional<Entry> bitmapById(int id)
{
    // The family test matters: id 5 belongs to menu pattern 5 and also to the check and option
    // strips of skin 5.
    for (const Entry& e : catalogue())
        if (isBitmapResource(e.family) && e.id == id)
            return e;
    return std::nullopt;
}

// An index with no entry, such as menu pattern 31 or a negative number, gives nothing rather than
// an error.
std::optional<Entry> entryOf(Family family, int index)
{
    for (const Entry& e : catalogue())
        if (e.family == family && e.index == index)
            return e;
    return std::nullopt;
}

// A number that is no skin gives false, as in hasDarkButtonFace().
bool hasLightCaption(int skin)
{
    static const int light[] = {10, 11, 15, 19, 22, 23};
    return std::find(std::begin(light), std::end(light), skin) != std::end(light);
}

bool hasDarkButtonFace(int skin)
{
    static const int dark[] = {0, 2, 3, 6, 20};
    return std::find(std::begin(dark), std::end(dark), skin) != std::end(dark);
}

// A name's position is its icon index and its offset from 30000, so reordering the names would
// give controls the wrong pictures.
const std::vector<std::string>& controlsWithIcons()
{
    // Toolbox order of the registration: 30000 VornContainr ... 30007 VornForm.
    static const std::vector<std::string> names = {
        "VornContainr", "VornToolTip", "VornSlider", "VornButton",
        "VornOption", "VornCheck", "VornPressBar", "VornForm"};
    return names;
}

} // namespace vornform::art
