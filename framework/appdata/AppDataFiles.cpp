/*
 * Keeps each setting as a small text file in the per-user folder. Getters read through
 * readAppDataFile, which first saves the default text when no file is there, so a getter may write
 * to disk. Setters go through writeSetting to writeAppDataFile, and a failed write ends in
 * AppDataWriteFailure::show(). The presenter used by that notice is the one piece of changeable
 * state held in memory here, and it has its own mutex.
 */
#include "AppDataFiles.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "NumberText.h"
#include "SafeFileName.h"
#include "UserDataFolder.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex& presenterLock()
{
    static std::mutex lock;
    return lock;
}

AppDataWriteFailure::Presenter& presenter()
{
    static AppDataWriteFailure::Presenter p;
    return p;
}

/** The leading decimal integer of a one-value file (atoi's rule), saturated to 64 bits.
    Returns false when the text holds no digit there. */
bool leadingInteger (const juce::String& text, juce::int64& value)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');
    // One sign at most has been taken by now, so "-+5" and a lone "-" fail here, while "12abc"
    // goes on to give 12.
    if (! p.isDigit())
        return false;
    juce::int64 v = 0;
    // Once v is above 1e17 the next digit sets it to 1e18, and each further digit does the same,
    // so the multiplication cannot overflow however long the digit run is.
    for (; p.isDigit(); ++p)
        v = v > (juce::int64) 1e17 ? (juce::int64) 1e18 : v * 10 + (juce::int64) (*p - '0');
    value = negative ? -v : v;
    return true;
}

int readInteger (const char* file, const char* defaultText, int fallback)
{
    juce::String text;
    readAppDataFile (text, AppData::instrument, file, defaultText);
    juce::int64 v = 0;
    // The result of the read is not tested: text without a leading integer, such as an empty one,
    // takes the fallback. The clamp comes before the cast, so "4294967303" gives INT32_MAX and
    // does not wrap to 7.
    return leadingInteger (text, v) ? (int) juce::jlimit<juce::int64> (INT32_MIN, INT32_MAX, v) : fallback;
}

bool writeSetting (const char* file, const juce::String& text)
{
    return writeAppDataFile (AppData::instrument, file, text, AppDataWriteFailure::callback());
}

bool writeNormalised (const char* file, float value)
{
    // NaN has to go before jlimit, whose comparisons are all false for it and would let it
    // through. Infinity also becomes 0 here, not 1.
    if (! std::isfinite (value))
        value = 0.0f;
    // Six significant digits, as "%g" writes them ("0.442042").
    return writeSetting (file, juce::String::formatted ("%.6g", (double) juce::jlimit (0.0f, 1.0f, value)));
}
} // namespace

bool getAppDataFile (juce::File& result, int productIndex, const juce::String& name)
{
    result = juce::File();
    if (productIndex != AppData::instrument)
        return false;
    result = SafeFileName::childOf (UserDataFolder::root(), name);
    return result != juce::File();
}

bool readAppDataFile (juce::String& result, int productIndex, const juce::String& name,
                      const juce::String& defaultText)
{
    result.clear();
    juce::File file;
    if (! getAppDataFile (file, productIndex, name))
        return false;
    // exists() is false for a symbolic link whose target is missing; the second test keeps the
    // default text from being saved over such a link.
    if (! file.exists() && ! file.isSymbolicLink())
    {
        if (UserDataFolder::ensureRoot() == juce::File() || ! AtomicFileSave::saveText (file, defaultText).ok())
            return false;
    }
    // A folder, FIFO or device in the file's place stays: the default is then used without a file.
    juce::String why;
    if (! BoundedFileRead::readText (file, AppData::maxFileBytes, result, &why))
    {
        std::fprintf (stderr, "settings file refused: %s\n", why.toRawUTF8());
        std::fflush (stderr);
        return false;
    }
    return true;
}

double numberOfSettingText (const juce::String& text, double fallback)
{
    double v = 0.0;
    return NumberText::readDouble (text.trim(), v) && std::isfinite (v) ? v : fallback;
}

bool writeAppDataFile (int productIndex, const juce::String& name, const juce::String& text,
                       const AppData::FailureCallback& onFailure)
{
    juce::File file;
    // The order matters: the name is checked before anything touches the disk, and the folder is
    // created before the save that needs it. The first step that fails skips the rest.
    const bool ok = getAppDataFile (file, productIndex, name) && UserDataFolder::ensureRoot() != juce::File()
                    && AtomicFileSave::saveText (file, text).ok();
    if (! ok && onFailure)
        onFailure();
    return ok;
}

const juce::String& AppDataWriteFailure::text()
{
    static const juce::String t (
        "To save settings, Gorvanth needs to save files into Application Data Directory. The attempt might have "
        "failed for the following reasons: \n1. action was terminated by system protection software\n"
        "2. directory is occupied by another program \nPlease try again after the removal of error.");
    return t;
}

void AppDataWriteFailure::show()
{
    Presenter p;
    {
        // The presenter is copied under the lock and called after its release, so a presenter that
        // itself calls setPresenter() does not deadlock.
        const std::lock_guard<std::mutex> guard (presenterLock());
        p = presenter();
    }
    if (p)
        p (title, text());
    else
        std::fprintf (stderr, "%s\n%s\n", title, text().toRawUTF8()), std::fflush (stderr);
}

AppDataWriteFailure::Presenter AppDataWriteFailure::setPresenter (Presenter p)
{
    const std::lock_guard<std::mutex> guard (presenterLock());
    // After the swap `p` holds the previous presenter, which is what the caller gets back and can
    // install again later.
    std::swap (presenter(), p);
    return p;
}

int ConfigOnMyComputer::GetDFDLengthFromSystem()
{
    // The clamp applies to numbers that were read: "7" gives 15 and "900" gives 300, while text
    // without a number gives 31.
    return juce::jlimit (minPreloadKb, maxPreloadKb, readInteger (preloadFile, "31", defaultPreloadKb));
}

bool ConfigOnMyComputer::SetDFDLengthToSystem (int kB)
{
    return writeSetting (preloadFile, juce::String (juce::jlimit (minPreloadKb, maxPreloadKb, kB)));
}

int ConfigOnMyComputer::GetResampleLevel()
{
    const int level = readInteger (resampleLevelFile, "4", 4);
    // A level outside the range falls back to 4 and is not moved to the nearest bound, so "9"
    // gives 4, not 6.
    return level >= 0 && level <= 6 ? level : 4;
}

bool ConfigOnMyComputer::SetResampleLevel (int level)
{
    // A refused level stops before writeSetting, so the file keeps its content and no failure
    // notice appears.
    return level >= 0 && level <= 6 && writeSetting (resampleLevelFile, juce::String (level));
}

bool ConfigOnMyComputer::GetSustainDefaultState()
{
    return readInteger (sustainDefaultFile, "0", 0) == 1;
}

bool ConfigOnMyComputer::SetSustainDefaultState (bool off)
{
    return writeSetting (sustainDefaultFile, off ? "1" : "0");
}

float ConfigOnMyComputer::getNormalised (const juce::String& fileName, const juce::String& defaultText)
{
    juce::String text;
    readAppDataFile (text, AppData::instrument, fileName, defaultText);
    // The default text is parsed by the same strict rule, with 0 as the last resort. With default
    // "0.4", a file holding "abc" gives 0.4 and one holding "1.7" gives 1.
    const double fallback = numberOfSettingText (defaultText, 0.0);
    return (float) juce::jlimit (0.0, 1.0, numberOfSettingText (text, fallback));
}

bool ConfigOnMyComputer::setSampleOffsetTimeNormToSystem (float v) { return writeNormalised (sampleOffsetNormFile, v); }
bool ConfigOnMyComputer::setChordDetectTimeNormToSystem (float v) { return writeNormalised (chordNormFile, v); }
bool ConfigOnMyComputer::setLegatoReleaseTimeNormToSystem (float v) { return writeNormalised (legatoNormFile, v); }

float ConfigOnMyComputer::displayScaleForChoice (int choice) noexcept
{
    switch (choice)
    {
        case 1: return 1.25f;
        case 2: return 1.5f;
        case 3: return 1.75f;
        case 4: return 2.0f;
        default: return 1.0f;
    }
}

int ConfigOnMyComputer::fittingScaleChoice (int choice, int windowWidth, int windowHeight, int areaWidth, int areaHeight) noexcept
{
    // A choice out of 0..4 reads as 100%, as the scale it gives does.
    for (int c = choice >= 0 && choice <= 4 ? choice : 0; c > 0; --c)
    {
        const double scale = displayScaleForChoice (c);
        // Sizes are rounded up, so a fraction of a unit counts as a whole one. A 1000 x 600 window
        // in a 1600 x 1000 area with choice 4 fails at 2000 and 1750 wide, then fits at 1500 x 900
        // and returns 2.
        if (std::ceil (windowWidth * scale) <= areaWidth && std::ceil (windowHeight * scale) <= areaHeight)
            return c;
    }
    return 0;
}

const char* ConfigOnMyComputer::scaleChoiceText (int choice) noexcept
{
    switch (choice)
    {
        case 1: return "125%";
        case 2: return "150%";
        case 3: return "175%";
        case 4: return "200%";
        default: return "100%";
    }
}

float ConfigOnMyComputer::GetDisplayScale()
{
    return displayScaleForChoice (readScaleChoice());
}

int ConfigOnMyComputer::readScaleChoice()
{
    // The number is passed on without a 0 to 4 check, because displayScaleForChoice,
    // scaleChoiceText and fittingScaleChoice each treat other values as 100%.
    return readInteger (scaleFile, "0", 0);
}

// The folder text is written exactly as given, without trimming or a check that the folder exists.
bool ConfigOnMyComputer::SetSamplePath (const juce::String& folder) { return writeSetting (samplePathFile, folder); }

bool ConfigOnMyComputer::SetUpdateReminderConfig (const juce::String& text)
{
    return writeSetting (updateReminderFile, text);
}
