// The device settings file: what the device manager writes comes back unchanged, damaged or
// hostile documents count as no setup, values the device manager would take at face value are
// checked, and a failed write keeps the previous file.
#include "DeviceSettingsFile.h"

#include "../../framework/tests/FileSizeLimit.h"

#include <TempDir.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// A setup as JUCE's device manager writes it (two MIDI inputs enabled).
const char* const savedSetup = R"(<?xml version="1.0" encoding="UTF-8"?>

<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Built-in Audio" audioInputDeviceName=""
             audioDeviceRate="48000.0" audioDeviceBufferSize="256" audioDeviceOutChans="111111">
  <MIDIINPUT name="Keystation 49" identifier="20-0"/>
  <MIDIINPUT name="Pedal board" identifier="24-0"/>
</DEVICESETUP>
)";

std::unique_ptr<juce::XmlElement> setupWith (const juce::String& attributes, const juce::String& children = {})
{
    return DeviceSettingsFile::parse ("<DEVICESETUP deviceType=\"ALSA\" " + attributes + ">" + children + "</DEVICESETUP>");
}
} // namespace

TEST (DeviceSettingsFile, WhatTheDeviceManagerWritesComesBackUnchanged)
{
    gvn::test::TempDir dir ("settings");
    const auto original = juce::parseXML (savedSetup);
    ASSERT_NE (original, nullptr);

    const auto file = juce::File (dir.file ("nested/folder/standalone_settings.txt"));   // parents are created
    ASSERT_TRUE (DeviceSettingsFile::write (file, original.get()));
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    const auto back = DeviceSettingsFile::read (file);
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->isEquivalentTo (original.get(), false)) << back->toString();

    // No explicit setup: the file is there and empty, and reads as no setup.
    ASSERT_TRUE (DeviceSettingsFile::write (file, nullptr));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getSize(), 0);
    EXPECT_EQ (DeviceSettingsFile::read (file), nullptr);
}

TEST (DeviceSettingsFile, DocumentsThatHoldNoSetupAreRefused)
{
    const std::string deep = [] {
        std::string s = "<DEVICESETUP>";
        for (int i = 0; i < 100000; ++i)
            s += "<MIDIINPUT>";
        return s;
    }();

    struct Case { const char* what; std::string text; };
    const Case cases[] = {
        { "empty", "" },
        { "plain text", "audioDeviceRate=48000" },
        { "another root", "<AUDIOSETUP deviceType=\"ALSA\"/>" },
        { "truncated", "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"a\"" },
        { "instruction inside the element", "<DEVICESETUP><?x y?>text</DEVICESETUP>" },
        // JUCE's reader spun for ever on these (found by the fuzz target; kept in its corpus).
        { "instruction inside a broken tag", "<DEVICESETUP><M!<?x?>W" },
        { "instruction inside a broken attribute", "<DEVICESETUP a=\"1\"><M x<?p?>y" },
        // The checks look at one of two equal attributes; the device manager might take the other.
        { "repeated rate", "<DEVICESETUP audioDeviceRate=\"1e400\" audioDeviceRate=\"1e400\"/>" },
        { "repeated name in a MIDI input", "<DEVICESETUP><MIDIINPUT name=\"a\" name=\"\"/></DEVICESETUP>" },
        { "unterminated declaration", "<?xml version=\"1.0\" <DEVICESETUP/>" },
        { "document type with entities", "<!DOCTYPE d [<!ENTITY e \"x\">]><DEVICESETUP deviceType=\"&e;\"/>" },
        { "nested far too deep", deep },
    };
    for (const auto& c : cases)
    {
        juce::String why;
        EXPECT_EQ (DeviceSettingsFile::parse (juce::String (c.text), &why), nullptr) << c.what;
        EXPECT_TRUE (why.isNotEmpty()) << c.what;
    }
}

TEST (DeviceSettingsFile, FilesThatCannotHoldASetupAreRefused)
{
    gvn::test::TempDir dir ("settings");
    juce::String why;

    EXPECT_EQ (DeviceSettingsFile::read (juce::File (dir.file ("missing.txt")), &why), nullptr);
    EXPECT_EQ (DeviceSettingsFile::read (juce::File (dir.path().string()), &why), nullptr);   // a folder

    const auto big = juce::File (dir.file ("big.txt"));
    juce::String padding;
    padding << "<DEVICESETUP deviceType=\"" << juce::String::repeatedString ("x", (int) DeviceSettingsFile::maxFileBytes) << "\"/>";
    big.replaceWithText (padding);
    EXPECT_EQ (DeviceSettingsFile::read (big, &why), nullptr);
    EXPECT_TRUE (why.contains ("larger")) << why;

    // A FIFO is not waited on and a link to /dev/zero is not read until memory runs out.
    const auto fifo = juce::File (dir.file ("fifo.txt"));
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (DeviceSettingsFile::read (fifo, &why), nullptr);
    EXPECT_TRUE (why.contains ("not a regular file")) << why;
    const auto zero = juce::File (dir.file ("zero.txt"));
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, true));
    EXPECT_EQ (DeviceSettingsFile::read (zero, &why), nullptr);
    EXPECT_TRUE (why.contains ("not a regular file")) << why;

    const auto binary = juce::File (dir.file ("binary.txt"));
    const unsigned char bytes[] = { '<', 'D', 'E', 'V', 'I', 'C', 'E', 'S', 'E', 'T', 'U', 'P', ' ', 'a', '=', '"', 0xff, 0xfe, '"', '/', '>' };
    binary.replaceWithData (bytes, sizeof (bytes));
    EXPECT_EQ (DeviceSettingsFile::read (binary, &why), nullptr);
}

TEST (DeviceSettingsFile, ValuesAreCheckedBeforeTheDeviceManagerSeesThem)
{
    struct Case { const char* attribute; const char* value; const char* expected; };   // nullptr: dropped
    const Case cases[] = {
        { "audioDeviceRate", "48000.0", "48000.0" },
        { "audioDeviceRate", "abc", nullptr },
        { "audioDeviceRate", "48000abc", nullptr },
        { "audioDeviceRate", "1e300", nullptr },
        { "audioDeviceRate", ".61e99666666669", nullptr },
        { "audioDeviceRate", "4.8e0004", nullptr },
        { "audioDeviceRate", "4.8e4", "4.8e4" },
        { "audioDeviceRate", "-44100", nullptr },
        { "audioDeviceRate", "nan", nullptr },
        { "audioDeviceBufferSize", "256", "256" },
        { "audioDeviceBufferSize", "-5", "16" },
        { "audioDeviceBufferSize", "0", "16" },
        { "audioDeviceBufferSize", "99999999999", "8192" },
        { "audioDeviceBufferSize", "12.5", nullptr },
        { "audioDeviceOutChans", "101", "101" },
        { "audioDeviceOutChans", "1021", nullptr },
        { "audioDeviceInChans", "", nullptr },
        { "audioDeviceInChans", "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                                "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                                "11111111111111111111111111111111111111111111111111111111111111", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto setup = setupWith (juce::String (c.attribute) + "=\"" + c.value + "\"");
        ASSERT_NE (setup, nullptr) << c.attribute << "=" << c.value;
        if (c.expected == nullptr)
            EXPECT_FALSE (setup->hasAttribute (c.attribute)) << c.attribute << "=" << c.value;
        else
            EXPECT_EQ (setup->getStringAttribute (c.attribute), juce::String (c.expected)) << c.attribute << "=" << c.value;
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), "ALSA");   // the rest stays
    }

    // Over-long names are dropped; MIDI inputs keep their names, lose the unnamed and the unknown.
    const auto longName = juce::String::repeatedString ("n", DeviceSettingsFile::maxNameLength + 1);
    const auto setup = setupWith ("audioOutputDeviceName=\"" + longName + "\"",
                                  "<midiInput name=\"Keys\"/><MIDIINPUT/><MIDIINPUT name=\"\"/><OTHER name=\"x\"/>"
                                  "<MIDIINPUT name=\"Pads\"><DEEP/></MIDIINPUT>");
    ASSERT_NE (setup, nullptr);
    EXPECT_FALSE (setup->hasAttribute ("audioOutputDeviceName"));
    juce::StringArray inputs;
    for (auto* input : setup->getChildWithTagNameIterator ("MIDIINPUT"))
        inputs.add (input->getStringAttribute ("name"));
    EXPECT_EQ (inputs, juce::StringArray ({ "Keys", "Pads" }));
    EXPECT_EQ (setup->getNumChildElements(), 2);

    // The root's name is matched without regard to case and written back in the usual spelling.
    const auto lower = DeviceSettingsFile::parse ("<devicesetup deviceType=\"JACK\"/>");
    ASSERT_NE (lower, nullptr);
    EXPECT_EQ (lower->getTagName(), "DEVICESETUP");
}

TEST (DeviceSettingsFile, AFailedWriteKeepsThePreviousFile)
{
    gvn::test::TempDir dir ("settings");
    const auto file = juce::File (dir.file ("standalone_settings.txt"));
    const auto before = juce::parseXML (savedSetup);
    ASSERT_TRUE (DeviceSettingsFile::write (file, before.get()));
    const auto oldText = file.loadFileAsString();

    juce::XmlElement large ("DEVICESETUP");
    for (int i = 0; i < 200; ++i)
        large.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "input number " + juce::String (i));
    {
        gvn::test::FileSizeLimit limit (1024);
        EXPECT_FALSE (DeviceSettingsFile::write (file, &large));
    }
    EXPECT_EQ (file.loadFileAsString(), oldText);
    EXPECT_EQ (juce::File (dir.path().string()).getNumberOfChildFiles (juce::File::findFiles), 1);   // no temporary file left

    // A folder where the file should be is never replaced.
    const auto folder = juce::File (dir.file ("folder"));
    folder.createDirectory();
    EXPECT_FALSE (DeviceSettingsFile::write (folder, before.get()));
    EXPECT_TRUE (folder.isDirectory());
}
