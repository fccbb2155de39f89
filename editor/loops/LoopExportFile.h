#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** The file a loop is exported to for a drag out of the editor: one path per model,
    "temp_<random 32-bit hex>.mid" in the private folder "loop-export" of the per-user folder
    (mode 0700, created on first use; refused when it is a link or not the user's own). Each
    export replaces the previous one; the file is removed with its owner. */
class LoopExportFile
{
public:
    LoopExportFile();
    ~LoopExportFile();

    /** Where the export goes (it need not exist). */
    const juce::File& getFile() const noexcept { return m_file; }

    /** Replaces the file with `size` bytes of `data`: the old file is removed, the new one is
        created exclusively (never through a link) with mode 0600, and every write is checked.
        On false `error` holds "Failed to open temp file "<path>" for write." or "Failed to write
        temp file "<path>"." and no partial file is left. */
    bool write (const void* data, size_t size, juce::String& error);

    /** The private folder of the export files. */
    static juce::File folder();

private:
    juce::File m_file;

    JUCE_DECLARE_NON_COPYABLE (LoopExportFile)
};
