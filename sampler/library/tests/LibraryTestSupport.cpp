/*
 * Builds small sample libraries for the tests, loads them and turns the result into comparable
 * text. Frames carry a tag in their values, which tagOf reads back after loading, so a test can
 * tell which sample landed in which slot.
 */
#include "LibraryTestSupport.h"

#include "DFD/SampleInterfaces.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace gvn::test
{
// Tag 7 with length 3 gives 7000, 7001, 7002; tagOf divides the first frame by 1000 to get 7 back.
std::vector<std::int32_t> taggedFrames (int length, int tag)
{
    std::vector<std::int32_t> frames ((size_t) length);
    for (int i = 0; i < length; ++i)
        frames[(size_t) i] = tag * 1000 + i;
    return frames;
}

// A failed ASSERT leaves only this method; the calling test runs on unless it checks for fatal
// failures.
void LibraryFolder::add (const juce::String& sampleName, int tag, int length, const juce::String& merge)
{
    ASSERT_TRUE (writer.add (merge, sampleName, taggedFrames (length, tag)));
}

void LibraryFolder::write (SampleLibraryWriter::Catalogue catalogue, qrm::SampleFileFormat layout) const
{
    const auto result = writer.write (folder(), catalogue, layout);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
}

std::string utf16WithMark (const juce::String& text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto units = text.toUTF16();
    // Bytes are split by shifting, so the output does not depend on the host's byte order: "A"
    // becomes FF FE 41 00, or FE FF 00 41 when bigEndian.
    for (const auto* u = reinterpret_cast<const std::uint16_t*> (units.getAddress()); *u != 0; ++u)
    {
        const auto high = (char) (*u >> 8), low = (char) (*u & 0xff);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

juce::MemoryBlock packedCatalogue (const std::string& bytes)
{
    // compressBound gives the worst case; compress2 then sets size to the bytes really written,
    // and only those are appended.
    std::vector<Bytef> packed (compressBound ((uLong) bytes.size()));
    auto size = (uLongf) packed.size();
    EXPECT_EQ (compress2 (packed.data(), &size, (const Bytef*) bytes.data(), (uLong) bytes.size(), 9), Z_OK);
    // 17 is the length of the text without its terminating zero.
    juce::MemoryBlock block ("GorvanthCatalog01", 17);
    block.append (packed.data(), size);
    return block;
}

// Returns the thrown message, or an empty string on success. Final counter and progress are
// expected whatever stopValue is, but not after a throw.
std::string loadInto (SamplePatch& patch, const juce::File& folder, int stopValue)
{
    std::atomic<std::int32_t> stop { stopValue }, counter { 0 };
    std::atomic<float> progress { 0.0f };
    try
    {
        patch.loadCatalogue (folder.getFullPathName(), 0, stop, counter, progress);
    }
    catch (const juce::String& message)
    {
        return message.toStdString();
    }
    EXPECT_EQ (counter.load(), 100);
    EXPECT_EQ (progress.load(), 1.0f);
    return {};
}

// Null sets are skipped while null layers are printed, so layer gaps stay visible. A velocity line
// reads like "vel 100 first 4 rr 2: 7/500/0 -": tag, length and loop start per slot, with a dash
// for an empty one.
std::string describe (const SamplePatch& patch)
{
    juce::String out;
    for (size_t s = 0; s < patch.groups.size(); ++s)
    {
        const auto* group = patch.groups[s].get();
        if (group == nullptr)
            continue;
        out << "set " << (int) s << (group->pitched ? " pitched\n" : " unpitched\n");
        for (size_t l = 0; l < group->layers.size(); ++l)
        {
            const auto* unit = group->layers[l].get();
            if (unit == nullptr)
            {
                out << " layer " << (int) l << " empty\n";
                continue;
            }
            out << " layer " << (int) l << " slots " << (int) unit->slots.size() << "\n";
            for (const auto& z : unit->zones)
            {
                out << "  zone key " << z.keyNote << " " << z.lowNote << ".." << z.highNote << "\n";
                for (size_t k = 0; k < z.layerWords.size(); ++k)
                {
                    const auto w = z.layerWords[k];
                    out << "   vel " << SampleZone::velocityOf (w) << " first " << SampleZone::firstSlotOf (w) << " rr "
                        << SampleZone::roundRobinsOf (w) << ":";
                    for (int r = 0; r < SampleZone::roundRobinsOf (w); ++r)
                    {
                        const auto& slot = unit->slots[(size_t) (SampleZone::firstSlotOf (w) + r)];
                        out << " " << (slot == nullptr ? juce::String ("-")
                                                       : juce::String (tagOf (slot.get())) + "/" + juce::String (slot->getLengthFrames())
                                                             + "/" + juce::String (slot->getLoopStartFrame()));
                    }
                    out << "\n";
                }
            }
        }
    }
    return out.toStdString();
}

// Needs at least one preloaded frame, and gives the right tag only if that frame is the sample's
// first thousand.
int tagOf (const qrm::DFDSample* sample)
{
    if (sample == nullptr || sample->getPreloadLength() < 1)
        return -1;
    return qrm::Sample24::toInt (sample->getPreloadData()) / 1000;
}
} // namespace gvn::test
