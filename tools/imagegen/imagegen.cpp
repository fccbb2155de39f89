// imagegen: draws every image of the resource manifest and writes, for the build, one block with
// all the resource bytes (images as PNG files, the display font, extra files) and the C++ source
// that embeds the block and indexes it. Same inputs, same bytes.
//
//     imagegen --font gvn.ttf --blob resources.bin --cpp EmbeddedBlob.cpp
//              [--file /paramXml.xml=path] [--png-dir folder]

#include "GeneratedResources.h"
#include "ImagePainter.h"
#include "PanelTable.h"
#include "ResourceManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace
{
const char* const usage = "usage: imagegen --font <ttf> --blob <out.bin> --cpp <out.cpp> [--file name=path] [--png-dir dir]\n";

int fail (const juce::String& message)
{
    std::fprintf (stderr, "imagegen: %s\n", message.toRawUTF8());
    return 1;
}

/** Bad arguments: the reason and the usage on standard error. */
int badUsage (const juce::String& message)
{
    std::fprintf (stderr, "imagegen: %s\n%s", message.toRawUTF8(), usage);
    return 2;
}

juce::String cString (const juce::String& s)
{
    return "\"" + s.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** FNV-1a over the bytes: enough to tell one generated block from another. */
juce::uint64 fnv1a (const void* data, size_t size)
{
    juce::uint64 h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
    {
        h ^= static_cast<const unsigned char*> (data)[i];
        h *= 1099511628211ull;
    }
    return h;
}

/** Writes the file only when its bytes change, so what depends on it is not rebuilt for nothing. */
bool writeIfChanged (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock old;
    if (file.existsAsFile() && file.loadFileAsData (old) && old == bytes)
        return true;   // left untouched: the build sees that nothing changed
    juce::TemporaryFile temp (file);
    if (! temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::fputs (usage, stdout);
            return 0;
        }

    juce::ScopedJuceInitialiser_GUI juce;   // no window: the typeface cache and image formats only

    juce::File fontFile, blobFile, cppFile, pngDir;
    std::map<std::string, juce::File> extraFiles;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const juce::String value = i + 1 < argc ? juce::String (argv[i + 1]) : juce::String();
        if (arg != "--font" && arg != "--blob" && arg != "--cpp" && arg != "--png-dir" && arg != "--file")
            return badUsage ("unknown argument " + arg);
        if (value.isEmpty())
            return badUsage ("missing value after " + arg);
        ++i;
        if (arg == "--font")
            fontFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--blob")
            blobFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--cpp")
            cppFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--png-dir")
            pngDir = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        else if (arg == "--file" && value.containsChar ('='))
            extraFiles[value.upToFirstOccurrenceOf ("=", false, false).toStdString()] =
                juce::File::getCurrentWorkingDirectory().getChildFile (value.fromFirstOccurrenceOf ("=", false, false));
        else
            return badUsage ("bad argument " + arg + " " + value);
    }
    if (fontFile == juce::File() || blobFile == juce::File() || cppFile == juce::File())
        return badUsage ("--font, --blob and --cpp are needed");
    // The panels' backgrounds are drawn from their tables: every effect type needs its table.
    if (const auto problem = gvn::panels::panelListProblem(); ! problem.empty())
        return fail (problem);

    juce::MemoryBlock fontBytes;
    if (! fontFile.loadFileAsData (fontBytes) || fontBytes.getSize() < 12)
        return fail ("cannot read the font " + fontFile.getFullPathName());
    auto typeface = juce::Typeface::createSystemTypefaceFor (fontBytes.getData(), fontBytes.getSize());
    if (typeface == nullptr)
        return fail ("not a usable font: " + fontFile.getFullPathName());
    if (pngDir != juce::File() && ! pngDir.createDirectory())
        return fail ("cannot create " + pngDir.getFullPathName());

    const ImagePainter painter (typeface);
    juce::MemoryOutputStream blob;
    juce::String index;
    int entries = 0;
    auto add = [&] (const char* name, const void* data, size_t size) {
        index << "    { " << cString (name) << ", " << juce::String ((juce::int64) blob.getPosition()) << "u, "
              << juce::String ((juce::int64) size) << "u },\n";
        blob.write (data, size);
        while (blob.getPosition() % 16 != 0)   // keep each resource aligned
            blob.writeByte (0);
        ++entries;
    };

    for (const auto& entry : gvn::resources::manifest())
    {
        if (entry.isImage())
        {
            const auto image = painter.paint (entry);
            juce::MemoryOutputStream png;
            juce::PNGImageFormat format;
            if (! format.writeImageToStream (image, png))
                return fail (juce::String ("cannot encode ") + entry.name);
            add (entry.name, png.getData(), png.getDataSize());
            if (pngDir != juce::File())
                pngDir.getChildFile (juce::String (entry.name).substring (1)).replaceWithData (png.getData(), png.getDataSize());
        }
        else if (juce::String (entry.name) == "/gvn.wtf.00")
        {
            add (entry.name, fontBytes.getData(), fontBytes.getSize());   // the whole font in the first piece
        }
        else if (auto it = extraFiles.find (entry.name); it != extraFiles.end())
        {
            juce::MemoryBlock bytes;
            if (! it->second.loadFileAsData (bytes))
                return fail ("cannot read " + it->second.getFullPathName());
            add (entry.name, bytes.getData(), bytes.getSize());
        }
    }

    juce::String cpp;
    cpp << "// Written by tools/imagegen during the build; do not edit.\n"
        << "// Block digest " << juce::String::toHexString ((juce::int64) fnv1a (blob.getData(), blob.getDataSize())) << "\n"
        << "#include \"GeneratedResources.h\"\n\n"
        << "extern \"C\" __attribute__ ((visibility (\"hidden\"))) const unsigned char gvn_embedded_resource_blob[];\n"
        << "asm (\".section .rodata\\n\"\n"
        << "     \".balign 16\\n\"\n"
        << "     \".hidden gvn_embedded_resource_blob\\n\"\n"
        << "     \".globl gvn_embedded_resource_blob\\n\"\n"
        << "     \"gvn_embedded_resource_blob:\\n\"\n"
        << "     \".incbin \\\"" << blobFile.getFullPathName().replace ("\\", "\\\\").replace ("\"", "\\\\\\\"") << "\\\"\\n\"\n"
        << "     \".byte 0\\n\"\n"
        << "     \".previous\\n\");\n\n"
        << "namespace gvn::resources::generated\n{\n"
        << "const BlobEntry blobEntries[] = {\n" << index << "};\n"
        << "const std::size_t blobEntryCount = " << entries << ";\n"
        << "const unsigned char* const blobData = gvn_embedded_resource_blob;\n"
        << "const std::uint64_t blobSize = " << juce::String ((juce::int64) blob.getDataSize()) << "u;\n"
        << "} // namespace gvn::resources::generated\n";

    if (! writeIfChanged (blobFile, blob.getMemoryBlock()))
        return fail ("cannot write " + blobFile.getFullPathName());
    juce::MemoryBlock cppBytes (cpp.toRawUTF8(), cpp.getNumBytesAsUTF8());
    if (! writeIfChanged (cppFile, cppBytes))
        return fail ("cannot write " + cppFile.getFullPathName());
    std::printf ("imagegen: %d resources, %lld bytes\n", entries, (long long) blob.getDataSize());
    return 0;
}
