// Damaged and hostile libraries: each is refused with its message; nothing crashes or hangs.
#include "LibraryTestSupport.h"

#include "SampleCatalogue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <zlib.h>

using gvn::test::LibraryFolder;
using gvn::test::loadInto;
using namespace std::string_literals;

namespace
{
// Parses and lies within the allowed ranges, so a case built on it fails for the fault it adds and
// not for its sample name.
const char* good = "str1/opn_solo_first_slow/fret_000_000_024/rr_0.wav";

void writeCatalogue (const LibraryFolder& lib, const juce::String& xml)
{
    lib.folder().createDirectory();
    ASSERT_TRUE (lib.folder().getChildFile (".audiocat_xml").replaceWithText (xml));
}

// For bytes that have to reach the disk unchanged, such as invalid UTF-8 or zero characters, which
// a trip through juce::String would not keep.
void writeCatalogueBytes (const LibraryFolder& lib, const std::string& bytes)
{
    lib.folder().createDirectory();
    ASSERT_TRUE (lib.folder().getChildFile (".audiocat_xml").replaceWithData (bytes.data(), bytes.size()));
}

// One record of 10 frames at position 0; only the merge file name varies. The name goes in without
// escaping, so it must hold no character that XML reserves.
juce::String catalogueWithMerge (const juce::String& mergeName)
{
    return "<lib><merge_file name=\"" + mergeName + "\"><src_file name=\"" + good
           + "\" startInBigFile=\"0\" length=\"10\"/></merge_file></lib>";
}
// Loads on a thread and requires it to finish: a damaged catalogue must never hang the loader.
// A stuck load cannot be stopped, so the program ends rather than run on beside it.
std::string loadOrDie (SamplePatch& patch, const juce::File& folder)
{
    // The detached thread shares ownership of the task, so the task outlives this call. The patch
    // is captured by reference, which holds up only because this function either waits for the
    // load or ends the program.
    auto task = std::make_shared<std::packaged_task<std::string()>> ([&patch, folder] { return loadInto (patch, folder); });
    auto result = task->get_future();
    std::thread ([task] { (*task)(); }).detach();
    if (result.wait_for (std::chrono::minutes (2)) != std::future_status::ready)
    {
        ADD_FAILURE() << "loading never finished";
        // Printed directly because _Exit skips the test framework's closing report.
        std::fprintf (stderr, "loading %s never finished\n", folder.getFullPathName().toRawUTF8());
        // _Exit runs no destructors, so the patch and the static objects are not torn down under
        // the thread that is still loading.
        std::_Exit (1);
    }
    // Also rethrows here whatever exception the load threw, so it fails the test instead of ending
    // the program from the detached thread.
    return result.get();
}
} // namespace

TEST (MalformedLibrary, WholeLibraryFailuresNameTheirCause)
{
    struct Case
    {
        const char* what;
        std::function<void (LibraryFolder&)> make;
        const char* message;   // the start of the expected message
    };
    const Case cases[] = {
        { "absolute merge name", [] (LibraryFolder& l) { writeCatalogue (l, catalogueWithMerge ("/etc/hostname")); },
          "merge file \"/etc/hostname\" leaves the library folder" },
        { "parent folder", [] (LibraryFolder& l) { writeCatalogue (l, catalogueWithMerge ("../outside.wav")); },
          "merge file \"../outside.wav\" leaves the library folder" },
        { "parent inside a path", [] (LibraryFolder& l) { writeCatalogue (l, catalogueWithMerge ("merged/../../x.wav")); },
          "merge file \"merged/../../x.wav\" leaves the library folder" },
        { "backslash parent", [] (LibraryFolder& l) { writeCatalogue (l, catalogueWithMerge ("merged\\..\\..\\x.wav")); },
          "merge file \"merged\\..\\..\\x.wav\" leaves the library folder" },
        { "home folder", [] (LibraryFolder& l) { writeCatalogue (l, catalogueWithMerge ("~/x.wav")); },
          "merge file \"~/x.wav\" leaves the library folder" },
        { "merge file is a FIFO",
          [] (LibraryFolder& l) {
              writeCatalogue (l, catalogueWithMerge ("pipe.wav"));
              // Opening a FIFO for reading normally blocks until a writer comes, and none does, so
              // the loader must look at the file type before it opens the file. A miss would show
              // up as a load that never finishes.
              ASSERT_EQ (::mkfifo (l.folder().getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
          },
          "merge file \"pipe.wav\" is not a regular file" },
        { "catalogue is a FIFO",
          [] (LibraryFolder& l) {
              l.folder().createDirectory();
              // The plain catalogue exists only as a FIFO, and the expected text is the one for a
              // folder with no catalogue at all.
              ASSERT_EQ (::mkfifo (l.folder().getChildFile (".audiocat_xml").getFullPathName().toRawUTF8(), 0600), 0);
          },
          "bad sample config file!" },
        { "merge file missing", [] (LibraryFolder& l) { writeCatalogue (l, catalogueWithMerge ("gone.wav")); },
          "sample file does not exist" },
        { "merge file is a folder",
          [] (LibraryFolder& l) {
              writeCatalogue (l, catalogueWithMerge ("dir.wav"));
              l.folder().getChildFile ("dir.wav").createDirectory();
          },
          "sample file does not exist" },
        { "empty plain catalogue", [] (LibraryFolder& l) { writeCatalogue (l, ""); }, "bad sample xml file!" },
        { "no catalogue", [] (LibraryFolder& l) { l.folder().createDirectory(); }, "bad sample config file!" },
        { "not XML", [] (LibraryFolder& l) { writeCatalogue (l, "<lib><merge_file"); }, "" },
        // The XML parser spins forever on an instruction followed by text inside an element.
        { "instruction before text", [] (LibraryFolder& l) { writeCatalogue (l, "<?" "?><e><?" "?>a"); }, "bad sample xml file!" },
        { "instruction after the root opens",
          [] (LibraryFolder& l) { writeCatalogue (l, "<?xml version=\"1.0\"?>\n<lib> <?pi x?> text</lib>"); },
          "bad sample xml file!" },
        { "unterminated declaration", [] (LibraryFolder& l) { writeCatalogue (l, "<?xml version=\"1.0\" <lib/>"); },
          "bad sample xml file!" },
        // The XML reader descends one call per element: 50,000 levels overflowed the loader's
        // stack (395 bytes packed). A catalogue has three levels.
        { "nested 50,000 deep, packed",
          [] (LibraryFolder& l) {
              // The tags are never closed: opening tags alone are enough to drive a recursive
              // reader 50,000 calls down, so the depth has to be checked before parsing.
              auto block = SampleLibraryWriter::pack (juce::String::repeatedString ("<a>", 50000));
              l.folder().createDirectory();
              ASSERT_TRUE (l.folder().getChildFile ("config").replaceWithData (block.getData(), block.getSize()));
          },
          "bad sample xml file!" },
        { "nested 17 deep",
          [] (LibraryFolder& l) {
              // Well-formed, so the depth alone makes this bad XML; a mere wrong tag would give
              // the merge_file message instead.
              writeCatalogue (l, juce::String::repeatedString ("<a>", 17) + juce::String::repeatedString ("</a>", 17));
          },
          "bad sample xml file!" },
        // Markup inside comments and "/>" or ">" inside attribute values open no level: this one
        // is read, and fails only at its missing merge file.
        { "deep-looking comment and attributes",
          [] (LibraryFolder& l) {
              // Both repeats exceed the 17 levels refused above. Counting inside the comment would
              // give 40 levels, and ending a tag at the ">" of note="a>b" would miss its "/>" and
              // leave 30 elements open.
              writeCatalogue (l, "<lib><!-- " + juce::String::repeatedString ("<a>", 40) + " --><merge_file name=\"gone.wav\" x='/>'>"
                                     + juce::String::repeatedString ("<src_file name=\"" + juce::String (good)
                                                                         + "\" startInBigFile=\"0\" note=\"a>b\" length=\"10\"/>", 30)
                                     + "</merge_file></lib>");
          },
          "sample file does not exist" },
        // Bytes that are text neither as UTF-8 nor as UTF-16 after a byte-order mark.
        { "not UTF-8", [] (LibraryFolder& l) { writeCatalogueBytes (l, "<lib name=\"\xC0\xAF\"/>"); },
          "bad sample xml file! (not UTF-8 text, nor UTF-16 text with a byte-order mark)" },
        { "UTF-16 without a byte-order mark",
          [] (LibraryFolder& l) { writeCatalogueBytes (l, gvn::test::utf16WithMark (catalogueWithMerge ("a.wav"), false).substr (2)); },
          "bad sample xml file! (not UTF-8 text, nor UTF-16 text with a byte-order mark)" },
        { "UTF-16 with an odd number of bytes",
          [] (LibraryFolder& l) { writeCatalogueBytes (l, gvn::test::utf16WithMark (catalogueWithMerge ("a.wav"), false) + "x"); },
          "bad sample xml file! (not UTF-16 text: an odd number of bytes)" },
        { "UTF-16 with a lone high surrogate",
          [] (LibraryFolder& l) { writeCatalogueBytes (l, gvn::test::utf16WithMark ("<lib", false) + "\x00\xD8 \x00/\x00>\x00"s); },
          "bad sample xml file! (not UTF-16 text: an unpaired surrogate)" },
        { "UTF-16 with a lone low surrogate",
          [] (LibraryFolder& l) { writeCatalogueBytes (l, gvn::test::utf16WithMark ("<lib", true) + "\xDC\x00\x00/\x00>"s); },
          "bad sample xml file! (not UTF-16 text: an unpaired surrogate)" },
        { "UTF-16 ending in a high surrogate",
          [] (LibraryFolder& l) { writeCatalogueBytes (l, gvn::test::utf16WithMark ("<lib/>", false) + "\x3D\xD8"); },
          "bad sample xml file! (not UTF-16 text: an unpaired surrogate)" },
        { "UTF-16 with a zero character inside",
          [] (LibraryFolder& l) {
              // Builds little-endian "<lib", one zero character of two bytes, then "/>" whose own
              // byte-order mark is cut off by substr (2), leaving a single mark at the front.
              writeCatalogueBytes (l, gvn::test::utf16WithMark ("<lib", false) + std::string (2, '\0') + gvn::test::utf16WithMark ("/>", false).substr (2));
          },
          "bad sample xml file! (not UTF-16 text: a zero character)" },
        { "packed UTF-16 with a lone surrogate",
          [] (LibraryFolder& l) {
              // In big-endian order D8 3D is a high surrogate, and the 00 3E of ">" is no low one
              // to pair with it. The s suffix keeps the zero byte, which would otherwise end the
              // string.
              const auto block = gvn::test::packedCatalogue (gvn::test::utf16WithMark ("<lib", true) + "\xD8\x3D\x00>"s);
              l.folder().createDirectory();
              ASSERT_TRUE (l.folder().getChildFile ("config").replaceWithData (block.getData(), block.getSize()));
          },
          "bad sample config file! (not UTF-16 text: an unpaired surrogate)" },
        { "merge_file without name", [] (LibraryFolder& l) { writeCatalogue (l, "<lib><merge_file/></lib>"); },
          "merge_file node has incomplete attribute" },
        { "wrong child tag", [] (LibraryFolder& l) { writeCatalogue (l, "<lib><other name=\"a\"/></lib>"); },
          "merge_file node has incomplete attribute" },
        { "src_file without length",
          [] (LibraryFolder& l) {
              // The file a.wav is never created, yet the message is about the src_file node:
              // attributes are checked before the merge file is looked for.
              writeCatalogue (l, "<lib><merge_file name=\"a.wav\"><src_file name=\"x\" startInBigFile=\"0\"/></merge_file></lib>");
          },
          "src_file node has incomplete attribute" },
        { "packed catalogue bomb",
          [] (LibraryFolder& l) {
              // 100 MB of the same byte packs into about 100 kB.
              std::vector<Bytef> zeros (100u << 20, ' '), packed (compressBound ((uLong) zeros.size()));
              uLongf size = (uLongf) packed.size();
              ASSERT_EQ (compress2 (packed.data(), &size, zeros.data(), (uLong) zeros.size(), 1), Z_OK);
              // A packed catalogue is these 17 characters, without a terminating zero, followed
              // directly by the zlib stream. The header has to be right, or the size limit would
              // not be what refuses the file.
              juce::MemoryBlock file ("GorvanthCatalog01", 17);
              file.append (packed.data(), size);
              l.folder().createDirectory();
              ASSERT_TRUE (l.folder().getChildFile ("config").replaceWithData (file.getData(), file.getSize()));
          },
          "bad sample config file! (the catalogue inflates beyond 64 MB)" },
        { "packed catalogue cut short",
          [] (LibraryFolder& l) {
              auto block = SampleLibraryWriter::pack (catalogueWithMerge ("a.wav"));
              l.folder().createDirectory();
              // A zlib stream ends in a 4-byte checksum, so losing 6 bytes removes that and the
              // last 2 bytes of compressed data.
              ASSERT_TRUE (l.folder().getChildFile ("config").replaceWithData (block.getData(), block.getSize() - 6));
          },
          "bad sample config file!" },
        { "bad loop info",
          [] (LibraryFolder& l) {
              // Goes through the writer because the catalogue is sound and only the name is at
              // fault. A name that cannot be parsed fails the whole load, while a name that parses
              // but is out of range costs just its own record.
              l.add ("str1/opn_solo_first_slow/fret_000_000_024/rr_0_loops-3.wav");
              l.write();
          },
          "wrong loop info" },
        { "unknown sample set",
          [] (LibraryFolder& l) {
              l.add ("str1/opn_solo_nothing/fret_000_000_024/rr_0.wav");
              l.write();
          },
          "failed to parse HPerf from string opn_solo_nothing" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LibraryFolder lib;
        c.make (lib);
        SamplePatch patch;
        const auto message = loadOrDie (patch, lib.folder());
        // Needed beside the prefix check, because the empty expected text of the "not XML" case
        // would match a successful load too.
        EXPECT_FALSE (message.empty());
        // With position 0, rfind looks at the start of the string only, so this is a prefix test:
        // details after the expected words are allowed.
        EXPECT_EQ (message.rfind (c.message, 0), 0u) << message;
        EXPECT_FALSE (patch.isLoaded());
    }
}

TEST (MalformedLibrary, RecordsOutsideTheIndexableRangesAreRefusedAndTheRestLoads)
{
    LibraryFolder lib;
    lib.add (good, 1);
    // Fret numbers are added to the open note: str1 has 64, so fret 900 gives 964 and upper fret
    // 24 gives 88, while lower fret 0 reaches two notes below, to 62. The loop start of 5000 is
    // held against the default length of 64 frames.
    const std::pair<const char*, const char*> refused[] = {
        { "str1/opn_solo_first_slow/fret_000_000_024/rr_64.wav", "round robin 64 is outside 0 to 63" },
        { "str9/opn_solo_first_slow/fret_000_000_024/rr_0.wav", "string number 9 is outside 1 to 7" },
        { "str1/opn_solo_first_slow/fret_000_000_024/rr_1_vel_300.wav", "velocity 300 is outside 0 to 127" },
        { "str1/opn_solo_first_slow/fret_900_000_024/rr_2.wav", "notes 964/62/88 are outside 0 to 127" },
        { "str1/opn_solo_first_slow/fret_000_000_024/rr_3_loops5000.wav", "loop start 5000 lies outside the sample's 64 frames" },
    };
    for (const auto& [name, why] : refused)
        lib.add (name, 2);
    // Entered directly in the catalogue, since the fault lies in the position and not in the name.
    // Start -5 with length 10 would still end at frame 5, but the negative start is enough to
    // refuse it.
    lib.writer.addEntry ("merged/a.wav", "str2/opn_solo_first_slow/fret_000_000_024/rr_0.wav", -5, 10);
    lib.writer.addEntry ("merged/a.wav", "str2/opn_solo_first_slow/fret_000_000_024/rr_1.wav", 0, 0);
    lib.write();

    SamplePatch patch;
    // An empty message means success even though seven records are refused: those are reported
    // through getLoadProblems instead.
    ASSERT_EQ (loadInto (patch, lib.folder()), "");
    const auto problems = patch.getLoadProblems();
    for (const auto& [name, why] : refused)
        EXPECT_TRUE (problems.contains ("sample " + juce::String (name) + " refused: " + why)) << name << "\n"
                                                                                            << problems.joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("sample str2/opn_solo_first_slow/fret_000_000_024/rr_0.wav refused: start -5 and length 10 give no frames"));
    EXPECT_TRUE (problems.contains ("sample str2/opn_solo_first_slow/fret_000_000_024/rr_1.wav refused: start 0 and length 0 give no frames"));
    EXPECT_EQ (patch.loadState->records.size(), 1u) << "the good record loads";
    EXPECT_NE (patch.groups[1051], nullptr);
}
