#pragma once

#include "PageLayouts.h"
#include "RackEffectTypes.h"

#include <span>
#include <string>

/** The one description of every effect panel: a table of control rows per effect type.

    Three readers share it: the panel itself (editor/panels/<Effect>Panel.cpp builds, places and
    binds its controls from the rows), the panels' conformance test (one test over all rows of all
    panels) and the image generator (tools/imagegen prints each row's caption and well into the
    panel's background). GUI-free: it is compiled into the resource manifest library, which the
    generator links.

    Each effect type has its own rows file, editor/panels/rows/<Effect>Rows.cpp, defining the
    constant `<effect>Panel` that PanelTable.cpp lists (one per row of the rack's type table
    EffectRack::rackEffectTypes, in type-ID order). A panel's author edits only that file and the
    panel's own <Effect>Panel.cpp. */
namespace gvn::panels
{
using gvn::resources::CaptionPlace;
using gvn::resources::Well;

/** What a row builds, and so which standard binding it gets. */
enum class ControlKind : unsigned char
{
    knob,          ///< film-strip knob, continuous parameter: "RackEffect::setParamFlt"
    steppedKnob,   ///< film-strip knob on a choice parameter: "RackEffect::setParamInt" with round (v x steps)
    twoStateKnob,  ///< film-strip knob on an on/off parameter: "RackEffect::setParamBool" with v >= 0.5
    toggle,        ///< two-image switch: "RackEffect::setParamBool" with the new state
    choice,        ///< a menu button beside a label showing the choice: "RackEffect::setParamInt" with the item
    artwork,       ///< nothing is built: a caption or well the background carries (a group label, a frame)
};

/** Who binds the row's control. */
enum class Binding : unsigned char
{
    standard,  ///< the panel base builds and binds it from the row alone
    custom,    ///< the panel class builds and binds it itself (in its <Effect>Panel.cpp); the
               ///< base only checks the row's place and index
};

/** One control of a panel, in panel pixels. */
struct ControlRow
{
    ControlKind kind = ControlKind::artwork;
    const char* image = "";     ///< knob strip, switch "on" picture or choice button picture ("" none)
    const char* imageOff = "";  ///< switch "off" picture ("" for every other kind)
    int x = 0, y = 0, width = 0, height = 0;
    int param = -1;             ///< effect-local parameter index; -1 for artwork
    Binding binding = Binding::standard;
    int steps = 0;              ///< stepped knob: N of round (v x N); choice: number of items; else 0
    int frames = 128;           ///< frames of the knob strip
    const char* caption = "";   ///< printed into the background by the image generator
    CaptionPlace place = CaptionPlace::none;
    Well well = Well::none;

    bool buildsControl() const noexcept { return kind != ControlKind::artwork; }
};

/** Row makers, so that the tables read as lists of controls. */
constexpr ControlRow knobRow (const char* strip, int x, int y, int w, int h, int param, const char* caption,
                              CaptionPlace place = CaptionPlace::above) noexcept
{
    return { ControlKind::knob, strip, "", x, y, w, h, param, Binding::standard, 0, 128, caption, place, Well::round };
}

constexpr ControlRow steppedKnobRow (const char* strip, int x, int y, int w, int h, int param, int steps,
                                     const char* caption, CaptionPlace place = CaptionPlace::above) noexcept
{
    return { ControlKind::steppedKnob, strip, "", x, y, w, h, param, Binding::standard, steps, 128, caption, place, Well::round };
}

constexpr ControlRow toggleRow (const char* onImage, const char* offImage, int x, int y, int w, int h, int param,
                                const char* caption = "", CaptionPlace place = CaptionPlace::none) noexcept
{
    return { ControlKind::toggle, onImage, offImage, x, y, w, h, param, Binding::standard, 0, 128, caption, place, Well::none };
}

/** The name label of a choice selector (see ChoiceSelector.h), over a dark frame, with `steps` names. */
constexpr ControlRow choiceRow (int x, int y, int w, int h, int param, int steps, const char* caption = "",
                                CaptionPlace place = CaptionPlace::none) noexcept
{
    return { ControlKind::choice, "", "", x, y, w, h, param, Binding::custom, steps, 128, caption, place, Well::frame };
}

/** The menu button of a choice selector: always the 20 x 21 popup button. */
constexpr ControlRow menuButtonRow (int x, int y, int param) noexcept
{
    return { ControlKind::choice, "/effect_button3_up.png", "", x, y, 20, 21, param, Binding::custom, 0, 128, "", CaptionPlace::none, Well::none };
}

constexpr ControlRow artworkRow (int x, int y, int w, int h, const char* caption, CaptionPlace place, Well well = Well::none) noexcept
{
    return { ControlKind::artwork, "", "", x, y, w, h, -1, Binding::standard, 0, 128, caption, place, well };
}

/** One effect type's panel. */
struct PanelTable
{
    int typeID;                   ///< RackEffect::getTypeID of the effect
    const char* effectName;       ///< RackEffect::getName of the effect
    const char* panelClass;       ///< the class the factory builds
    const char* background;       ///< "/effect_bg_<picture name>.png"
    int height;                   ///< getPanelHeight; the panel is 617 wide
    std::span<const ControlRow> rows;   ///< in construction order; empty until the panel is built
};

/** The first and last effect type IDs, those of the rack's type table; every ID between has a table. */
inline constexpr int firstTypeID = EffectRack::firstRackEffectTypeID;
inline constexpr int lastTypeID = EffectRack::firstRackEffectTypeID + EffectRack::numRackEffectTypes - 1;
inline constexpr int numPanelTypes = EffectRack::numRackEffectTypes;

/** One table per effect type, in type-ID order. */
std::span<const PanelTable* const> panelTables() noexcept;

/** The table of a type ID, or null outside firstTypeID..lastTypeID. */
const PanelTable* panelTableFor (int typeID) noexcept;

/** The table whose background is that image, or null. */
const PanelTable* panelTableForBackground (std::string_view imageName) noexcept;

/** Empty when the panel list (`all` in PanelTable.cpp) holds, at its place, a table for every
    type of the rack's type table; else the first fault, naming the list and the type. The image
    generator stops on it before it reads a table (a list left one short ends in a null entry). */
std::string panelListProblem();
} // namespace gvn::panels
