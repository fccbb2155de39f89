#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The per-user one-value settings files ("QXV.qxv", "SamplePath.txt", "chord_norm.txt", ...).

    Every file lies directly in the per-user folder of a product. Product index 1 is the
    instrument (UserDataFolder::root()); no other index names a folder. File names are checked
    with SafeFileName: a name that is not one path component gives no file.

    None of these functions takes a lock of its own or may run on the audio thread. */
namespace AppData
{
/** The product index of the instrument's per-user folder. */
inline constexpr int instrument = 1;

/** The largest one-value file read (they hold a number or a path). */
inline constexpr size_t maxFileBytes = 64 * 1024;

/** What a failed write calls (the write-failure notice, or nothing). */
using FailureCallback = std::function<void()>;
} // namespace AppData

/** result = <per-user folder of the product>/<name>; an invalid juce::File for an unknown product
    or a name that is not one safe path component. Returns true when result is valid. */
bool getAppDataFile (juce::File& result, int productIndex, const juce::String& name);

/** result = the whole text of the per-user file. A missing file is first created with the
    default text; when that fails the result is empty. Something other than a regular file at the
    path (a folder, a FIFO, a device), a file larger than AppData::maxFileBytes or one that is not
    UTF-8 text is not read (the result is empty; the reason goes to standard error). Returns true
    when the text came from the file. */
bool readAppDataFile (juce::String& result, int productIndex, const juce::String& name,
                      const juce::String& defaultText);

/** The number a one-value file's text holds (white space around it allowed), read strictly
    (NumberText::readDouble: no junk, no hex, at most three exponent digits); `fallback` for any
    other text and for a value that is not finite. */
double numberOfSettingText (const juce::String& text, double fallback);

/** Replaces the per-user file's text atomically (the old text survives a failed write). Creates the
    per-user folder when missing. On any failure calls onFailure (when set) and returns false. */
bool writeAppDataFile (int productIndex, const juce::String& name, const juce::String& text,
                       const AppData::FailureCallback& onFailure);

/** The one notice shown when a settings file cannot be written ("Failed to write in files towards
    Application Data Directory!"). The engine libraries only call show(); the GUI layer installs a
    presenter that opens the asynchronous warning box, tests install a counter. Without a presenter
    the notice goes to standard error. Thread-safe; the presenter is called on the calling thread
    and must not block. */
class AppDataWriteFailure
{
public:
    using Presenter = std::function<void (const juce::String& title, const juce::String& text)>;

    static constexpr const char* title = "Failed to write in files towards Application Data Directory!";
    static const juce::String& text();

    /** Shows the notice through the installed presenter. */
    static void show();
    /** The failure callback every settings setter passes to writeAppDataFile. */
    static AppData::FailureCallback callback() { return [] { show(); }; }
    /** Installs a presenter (an empty one restores standard error); returns the previous one. */
    static Presenter setPresenter (Presenter presenter);
};

/** The instrument's settings: getters validate what they read (a hand-edited or damaged file
    gives the default or the nearest allowed value), setters clamp and write through
    writeAppDataFile with the write-failure notice. */
struct ConfigOnMyComputer
{
    static constexpr int minPreloadKb = 15;      ///< smallest disk preload per sample
    static constexpr int maxPreloadKb = 300;     ///< largest disk preload per sample
    static constexpr int defaultPreloadKb = 31;  ///< "QXV.qxv" default

    /** Disk preload size in kB from "QXV.qxv" ("31" when missing), clamped to 15..300; an
        unreadable file gives 31. */
    static int GetDFDLengthFromSystem();
    /** Clamps to 15..300 and writes "QXV.qxv". */
    static bool SetDFDLengthToSystem (int kB);

    /** Resample level 0..6 from "sampler_resample_level.txt" ("4"; anything else acts as 4). */
    static int GetResampleLevel();
    /** Writes the resample level (refuses values outside 0..6). */
    static bool SetResampleLevel (int level);

    /** "sustain_default_state.txt" ("0"): true when it holds 1. */
    static bool GetSustainDefaultState();
    static bool SetSustainDefaultState (bool off);

    /** Normalised values 0..1 with their default text; NaN, junk or an over-long exponent gives
        the default. */
    static float getNormalised (const juce::String& fileName, const juce::String& defaultText);
    static bool setSampleOffsetTimeNormToSystem (float value);
    static bool setChordDetectTimeNormToSystem (float value);
    static bool setLegatoReleaseTimeNormToSystem (float value);

    /** Display scale from "scale.txt" ("0"): 1 -> 1.25, 2 -> 1.5, 3 -> 1.75, 4 -> 2.0, else 1.0. */
    static float GetDisplayScale();
    /** The scale choice stored in "scale.txt" (junk reads as 0; not limited). */
    static int readScaleChoice();
    static float displayScaleForChoice (int choice) noexcept;
    /** The scale choice (0..4) a window may open at: `choice`, or the largest smaller one at which
        a window of windowWidth x windowHeight at scale 1 fits an area of areaWidth x areaHeight in
        the same units (a display's user area); 0 when even scale 1 does not fit. The stored choice
        is not changed: a larger screen gets the larger window again. */
    static int fittingScaleChoice (int choice, int windowWidth, int windowHeight, int areaWidth, int areaHeight) noexcept;
    /** "100%", "125%", ... for a scale choice. */
    static const char* scaleChoiceText (int choice) noexcept;

    /** "SamplePath.txt": the sample library folder. */
    static bool SetSamplePath (const juce::String& folder);
    /** "updateReminder.txt": the update reminder state. */
    static bool SetUpdateReminderConfig (const juce::String& text);

    /** The file names, in one place. */
    static constexpr const char* preloadFile = "QXV.qxv";
    static constexpr const char* resampleLevelFile = "sampler_resample_level.txt";
    static constexpr const char* sustainDefaultFile = "sustain_default_state.txt";
    static constexpr const char* chordNormFile = "chord_norm.txt";
    static constexpr const char* sampleOffsetNormFile = "sample_offset_norm.txt";
    static constexpr const char* legatoNormFile = "legato_norm.txt";
    static constexpr const char* scaleFile = "scale.txt";
    static constexpr const char* samplePathFile = "SamplePath.txt";
    static constexpr const char* updateReminderFile = "updateReminder.txt";
    static constexpr const char* standaloneSettingsFile = "standalone_settings.txt";
};
