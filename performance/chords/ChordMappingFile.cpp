// Loading the user's chord mapping file: restoring the default, numbered back-ups of damaged
// files, and the notices. Runs on the thread that builds the shared dictionary.

#include "BarChordDict.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"

#include <cstdio>

namespace
{
/** The highest back-up number tried before giving up on finding a free name. */
constexpr int maxBackupNumber = 9999;

/** True when something sits at `file`'s place that is not a readable file: a folder, or a link
    whose target is missing. Such a thing is never removed or written through. */
bool isUnusablePlace (const juce::File& file)
{
    return file.isDirectory() || (file.isSymbolicLink() && ! file.exists());
}

/** True when nothing at all, not even a dangling link, is at `file`'s place. */
bool isFreePlace (const juce::File& file)
{
    return ! file.exists() && ! file.isSymbolicLink();
}

void logLine (const juce::String& text)
{
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    std::fflush (stderr);
}

enum class ReadStatus { read, cannotOpen, tooLarge };

ReadStatus readWhole (const juce::File& file, juce::MemoryBlock& bytes)
{
    // A FIFO or a device at the path is refused (not waited on, not read without end).
    const auto read = BoundedFileRead::read (file, (size_t) BarChordDict::maxFileBytes);
    if (read.problem == BoundedFileRead::Problem::tooLarge)
        return ReadStatus::tooLarge;
    if (! read.ok())
    {
        logLine (read.message);
        return ReadStatus::cannotOpen;
    }
    bytes.replaceAll (read.bytes.data(), read.bytes.size());
    return ReadStatus::read;
}

/** The first "chords_mapping_backupN" with nothing at its place, or an invalid File. */
juce::File freeBackupFile (const juce::File& folder)
{
    for (int k = 0; k <= maxBackupNumber; ++k)
    {
        auto candidate = folder.getChildFile (juce::String (BarChordDict::backupPrefix) + juce::String (k));
        if (isFreePlace (candidate))
            return candidate;
    }
    return {};
}
} // namespace

bool BarChordDict::restoreDefaultMapping (const juce::File& folder, ChordFileNotifier& notifier, ChordResource defaultText)
{
    const auto file = folder.getChildFile (fileName);

    if (defaultText.isEmpty())
        return false;   // nothing to restore: the user's file stays as it is

    if (isUnusablePlace (file))
    {
        notifier.post (ChordFileNotice::writeFailure (file));
        return false;
    }

    const auto outcome = AtomicFileSave::save (file, defaultText.data, defaultText.size);
    if (! outcome.ok())
    {
        logLine ("failed to write " + file.getFullPathName() + ": " + outcome.reason);
        notifier.post (ChordFileNotice::writeFailure (file));
        return false;
    }
    return true;
}

void BarChordDict::readDefault (ChordResource defaultText)
{
    const auto result = parseText (defaultText.isEmpty() ? std::string_view {}
                                                         : std::string_view (defaultText.data, defaultText.size));
    if (! result.ok())
    {
        // The built-in text is checked by the tests; should it ever be damaged, keep what it gave.
        logLine ("built-in chord mapping damaged at line " + juce::String (result.damagedLine));
    }
}

BarChordDict::LoadReport BarChordDict::loadChordsMapping (const juce::File& folder, ChordFileNotifier& notifier, ChordResource defaultText)
{
    clear();

    LoadReport report;
    const auto file = folder.getChildFile (fileName);

    auto fromMemory = [&] (LoadOutcome outcome)
    {
        readDefault (defaultText);
        report.outcome = outcome;
        return report;
    };

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        notifier.post (ChordFileNotice::writeFailure (folder));
        return fromMemory (LoadOutcome::defaultInMemory);
    }

    if (isUnusablePlace (file))
    {
        logLine ("failed to open file " + file.getFullPathName() + " for read");
        notifier.post (ChordFileNotice::writeFailure (file));
        return fromMemory (LoadOutcome::defaultInMemory);
    }

    juce::MemoryBlock bytes;
    if (file.existsAsFile())
    {
        const auto status = readWhole (file, bytes);
        if (status == ReadStatus::cannotOpen)
        {
            // An unreadable file is not empty: it is never overwritten with the default.
            logLine ("failed to open file " + file.getFullPathName() + " for read");
            return fromMemory (LoadOutcome::defaultInMemory);
        }

        if (status == ReadStatus::tooLarge)
        {
            report.parse.damage = Damage::fileTooLarge;
            report.parse.damagedLine = 1;
        }
    }

    if (report.parse.ok())
    {
        if (bytes.isEmpty())
        {
            // Missing or empty: the default, silently.
            const bool written = restoreDefaultMapping (folder, notifier, defaultText);
            return fromMemory (written ? LoadOutcome::restored : LoadOutcome::defaultInMemory);
        }

        report.parse = parseText (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize()));

        if (report.parse.blankOnly)
        {
            report.outcome = LoadOutcome::blankFile;
            return report;
        }

        if (report.parse.ok())
        {
            report.outcome = LoadOutcome::loaded;
            return report;
        }
    }

    // Damaged: tell the user, keep the file as a back-up, put the default in its place. The
    // default is then read from memory, so a folder that cannot take it never loops.
    logLine ("chord mapping file " + file.getFullPathName() + " damaged at line " + juce::String (report.parse.damagedLine));

    report.backup = freeBackupFile (folder);
    notifier.post (ChordFileNotice::damagedFile (report.backup));

    if (report.backup == juce::File() || ! file.moveFileTo (report.backup))
    {
        // Without a back-up the damaged file stays where it is rather than being overwritten.
        notifier.post (ChordFileNotice::writeFailure (report.backup == juce::File() ? file : report.backup));
        report.backup = juce::File();
        return fromMemory (LoadOutcome::defaultInMemory);
    }

    restoreDefaultMapping (folder, notifier, defaultText);
    return fromMemory (LoadOutcome::replacedDamaged);
}
