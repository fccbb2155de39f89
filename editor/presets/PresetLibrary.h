#pragma once

#include "TSVSerializer.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The effect-chain preset library on disk: the folder "effect_presets" in the per-user folder,
    one sub-folder per patch, one ".gvnFX" file per preset.

    Every name that becomes part of a path (typed, read from a plug-in state, found by a scan)
    goes through SafeFileName: one path component inside its folder, or no file at all. The file
    operations here are the only ones the preset panel uses: a capped read of regular files,
    atomic writes, deletes and moves with the retry schedule, moves that never replace anything,
    and opening a folder in the desktop's file browser without a shell.

    Message thread (or a test's thread); never the audio thread. */
namespace PresetLibrary
{
/** The library folder's name in the per-user folder. */
inline constexpr const char* folderName = "effect_presets";
/** The extension of a preset file. */
inline constexpr const char* extension = ".gvnFX";
/** Larger preset files are refused without being read. */
inline constexpr juce::int64 maxPresetBytes = 16 * 1024 * 1024;

/** <per-user folder>/effect_presets (not created here). */
juce::File root();

/** root/patch, or an invalid File when patch is not one safe path component. */
juce::File patchFolder (const juce::File& root, const juce::String& patch);

/** root/patch/preset.gvnFX, or an invalid File when either name is unsafe. */
juce::File presetFile (const juce::File& root, const juce::String& patch, const juce::String& preset);

/** One patch folder as a scan found it. */
struct ScannedPatch
{
    juce::String name;
    juce::StringArray presets;   ///< oldest status change first; ASCII-case duplicates removed
};

/** The patches under root: every real sub-folder whose name is a safe path component (hidden
    ones included; symbolic links, files and unsafe names are left out), in name order. A
    patch's presets are the regular files directly in it whose names end in ".gvnFX" (deeper
    folders and other files are ignored), sorted by status-change time in whole seconds, oldest
    first, ties in name order; of names that differ only in ASCII letter case the first stays.
    A missing or unreadable root gives no patches. */
std::vector<ScannedPatch> scan (const juce::File& root);

/** True when a and b are equal with ASCII letters compared without case. */
bool equalsIgnoringAsciiCase (const juce::String& a, const juce::String& b);

//==============================================================================
/** The pause before each attempt of a retried step: attempts 1-3 at once, then 1, 1, 1, 10, 10,
    100 and 100 ms before attempts 4-10 (223 ms in all). Tests may replace the sleep. */
using Sleeper = std::function<void (int milliseconds)>;
void setSleeperForTesting (Sleeper sleeper);

/** Runs attempt up to ten times on the retry schedule; true at the first success. */
bool retried (const std::function<bool()>& attempt);

/** Deletes a file or a folder with its content (retried); a missing one counts as deleted. */
bool deleteRetried (const juce::File& target);

/** What a move ended in. */
enum class MoveResult { moved, targetExists, failed };

/** Moves source to target (retried) without ever replacing anything at target: a target that
    exists, in any form, is refused (targetExists). */
MoveResult moveRetried (const juce::File& source, const juce::File& target);

/** Creates folder and its missing parents (retried). */
bool createFolderRetried (const juce::File& folder);

//==============================================================================
/** Why a preset file could not be read. */
enum class ReadResult { ok, missing, notARegularFile, tooLarge, unreadable, malformed };

/** Reads a preset file into store (emptied first): a regular file only (checked on the open
    descriptor, opened without blocking, so a FIFO or a device is refused), at most
    maxPresetBytes, parsed as TSVSerializer text. */
ReadResult readPresetFile (const juce::File& file, TSVSerializer& store);

/** Saves store to file atomically (temp file + rename); the old file survives a failure. The
    folder must exist. Retried. */
bool writePresetFile (const juce::File& file, const TSVSerializer& store);

//==============================================================================
/** The program that opens a folder in the desktop's file browser ("xdg-open"); tests point it
    at a script of their own. */
void setFolderOpenerForTesting (const juce::String& program);

/** Opens an existing folder with the desktop's opener: { opener, folder's full path }. */
bool openFolder (const juce::File& folder);
} // namespace PresetLibrary
