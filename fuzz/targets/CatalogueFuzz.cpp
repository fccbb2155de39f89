// A sample library's catalogue: byte 0 bit 0 clear, the rest is the plain catalogue
// (".audiocat_xml"); set, the packed one ("config": a 17-byte header and a zlib stream). The
// folder also holds one real merge file, "merged/a.wav", so that entries naming it are opened.

#include "SampleCatalogue.h"
#include "SamplePatch.h"
#include "QrmException.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <unistd.h>

namespace
{
const juce::File& libraryFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("gorvanth-fuzz-catalogue-" + juce::String ((int) ::getpid()));
        f.getChildFile ("merged").createDirectory();
        // A "QRMS" merge file of 600 frames.
        juce::MemoryOutputStream bytes;
        bytes.write ("QRMS", 4);
        bytes.writeInt64 (600 * 3);
        for (int i = 0; i < 51; ++i)
            bytes.writeByte (0);
        for (int i = 0; i < 600 * 3; ++i)
            bytes.writeByte ((char) (i * 7));
        f.getChildFile ("merged/a.wav").replaceWithData (bytes.getData(), bytes.getDataSize());
        f.getChildFile ("merged/a.qrmw").replaceWithData (bytes.getData(), bytes.getDataSize());
        return f;
    }();
    static const struct RemovedAtExit
    {
        ~RemovedAtExit() { folder.deleteRecursively(); }
    } removedAtExit;
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    libraryFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto& folder = libraryFolder();
    const auto plain = folder.getChildFile (SampleCatalogue::xmlName);
    const auto packed = folder.getChildFile (SampleCatalogue::packedName);
    plain.deleteFile();
    packed.deleteFile();
    ((data[0] & 1) != 0 ? packed : plain).replaceWithData (data + 1, size - 1);

    std::atomic<std::int32_t> stop { 0 }, counter { 0 };
    std::atomic<float> progress { 0.0f };
    try
    {
        SamplePatch patch;
        patch.loadCatalogue (folder.getFullPathName(), 0, stop, counter, progress);
    }
    catch (const juce::String&) {}
    catch (const qrm::Exception&) {}
    catch (const std::bad_alloc&) {}
    return 0;
}
