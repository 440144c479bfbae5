#pragma once
// The library's artwork: every picture the skins and controls draw with, by resource id
// or by name. Plain data (no Qt), shared by the build-time generator and the engine.
#include <optional>
#include <string>
#include <vector>

namespace vornform::art {

enum class Family {
    CaptionStrip,    // 1100 + skin
    BorderStrip,     // 1200 + skin
    MenuPattern,     // 1-30, 32, 100
    PressBarFill,    // 3000 + skin
    ButtonFaceStrip, // 4000 + skin
    VerticalThumb,   // 5000 + skin
    HorizontalThumb, // 5100 + skin
    ToolboxBitmap,   // 30000-30007
    CheckCellStrip,  // stored with the check box, one per skin
    OptionCellStrip, // stored with the option button, one per skin
    BalloonIcon,     // the balloon's four 16 x 16 icons (exclamation, question, information, critical)
    ControlIcon,     // 32 x 32 design-time picture of each control
    Cursor,          // 101, the hand pointer
};

constexpr int kSkinCount = 24;

struct Entry {
    Family family;
    int id;     // resource id (bitmaps, cursor); the index within the family otherwise
    int index;  // skin number, menu style, toolbox slot, icon number, control slot
    int width;
    int height;
    std::string path;  // resource path below ":/vornform/"
};

// Every picture, in family order.
const std::vector<Entry>& catalogue();

// A bitmap resource by id (CaptionStrip ... ToolboxBitmap); nothing for an unknown id.
std::optional<Entry> bitmapById(int id);
// The entry of a family by its index (skin, icon number, ...); nothing when none exists.
std::optional<Entry> entryOf(Family family, int index);

// Skins whose caption is light (dark title) and skins whose button face is dark (white
// caption).
bool hasLightCaption(int skin);
bool hasDarkButtonFace(int skin);

// The controls that have a toolbox bitmap and a design-time icon, in toolbox order
// (30000 + slot).
const std::vector<std::string>& controlsWithIcons();

} // namespace vornform::art
