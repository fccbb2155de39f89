#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <span>

#include "MidiController.h"

class AudioPlugin;

namespace gvn::params
{
/** How a parameter is declared: its number of texts decides what the host and the texts make of it. */
enum class ParamKind : uint8_t
{
    number,  ///< one text (the unit): continuous
    toggle,  ///< two texts (off, on); always stored with its value (store mode 1)
    choice   ///< one text per step
};

/** The texts of a parameter: either listed ('|' between them, so "|bypassing" is an empty text
    and "bypassing") or generated from a numeric range. */
struct LabelSpec
{
    enum class Rule : uint8_t
    {
        listed,       ///< the texts of `listed`
        threeDigits,  ///< first .. last, three digits each ("000" .. "127")
        ordinalTh,    ///< first .. last, each followed by "th" ("0th" .. "24th")
        signedRange,  ///< first .. last, "+" before positives, "-" before negatives, `zero` for 0
        integers,     ///< first .. last as plain whole numbers ("-24" .. "0" .. "24", no plus sign)
        cabinetTypes  ///< the 512 cabinet type texts: "Type0" .. "Type9" repeated over 0 .. 509, two empty
    };

    Rule rule = Rule::listed;
    const char* listed = "";
    int first = 0;
    int last = -1;
    const char* zero = "0";

    /** The texts in step order. */
    juce::StringArray texts() const;

    static constexpr LabelSpec of (const char* texts) { return { Rule::listed, texts }; }
    static constexpr LabelSpec threeDigits (int first, int last) { return { Rule::threeDigits, "", first, last }; }
    static constexpr LabelSpec ordinalTh (int first, int last) { return { Rule::ordinalTh, "", first, last }; }
    static constexpr LabelSpec signedRange (int first, int last, const char* zero) { return { Rule::signedRange, "", first, last, zero }; }
    static constexpr LabelSpec integers (int first, int last) { return { Rule::integers, "", first, last }; }
    static constexpr LabelSpec cabinetTypes() { return { Rule::cabinetTypes }; }
};

/** Flags a parameter carries once the plug-in is built (declaration: timed events on, the others off). */
enum ParamFlag : uint8_t
{
    timedEvents = 1,       ///< its changes reach the block event queue as timed events
    stickyController = 2,  ///< takes its default controller back whenever that slot is free
    keptOnReset = 4        ///< skipped by the factory reset and the reset to user defaults
};

/** One row of a declaration table: everything the declaration and the flags need.

    The meaning of `defaultValue` follows the kind: a number's normalised value, a toggle's 0 (off)
    or 1 (on), a choice's default step. */
struct ParamDecl
{
    const char* name;
    ParamKind kind;
    LabelSpec labels;
    float defaultValue;
    int32_t controller;   ///< MIDI::CC slot, or MIDI::none
    bool hostVisible;
    int32_t storeMode;    ///< 1 value, default and controller; 2 controller only; 0 nothing
    int32_t section;      ///< 0 instrument, 2 effect rack, -5 settings kept out of every state
    uint8_t flags;        ///< ParamFlag bits as left after construction
};

/** Declares one row under `name` (the row's own name or one made from it) through the plug-in
    base's declaration call for its kind; returns its index. Construction only. */
int declareParameter (AudioPlugin& plugin, const ParamDecl& row, const juce::String& name);

/** Declares the rows in order through the plug-in base's declaration calls; returns the index of
    the first. Construction only (before the first prepareToPlay). */
int declareParameters (AudioPlugin& plugin, std::span<const ParamDecl> rows);

/** Sets the flags of the rows declared from firstIndex on; a sticky row also becomes the default
    holder of its controller slot. Construction only. */
void applyParameterFlags (AudioPlugin& plugin, std::span<const ParamDecl> rows, int firstIndex);

/** The flags of a declared parameter, read back from its record. */
uint8_t flagsOf (const AudioPlugin& plugin, int index);

/** One line per parameter from firstIndex (count of them), tab-separated: index, host index,
    name, kind, texts ('|' between), default (nine significant digits), controller, store mode,
    section, flags, and the text of the default value. The form of the golden declaration lists. */
juce::String describeParameters (const AudioPlugin& plugin, int firstIndex, int count);
} // namespace gvn::params
