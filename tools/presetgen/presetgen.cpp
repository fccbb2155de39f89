// gorvanth-presetgen: writes the "factory" patch of effect-chain presets from their readable
// descriptions (factory-presets.txt), through the real instrument: each preset's chain is built
// in a plug-in, its values set by name, and the rack section saved as the plug-in saves presets.
//
//   gorvanth-presetgen --descriptions FILE --out DIR      one .gvnFX file per preset
//   gorvanth-presetgen --descriptions FILE --cpp FILE     the C++ source that embeds them
//   gorvanth-presetgen --list EFFECT                      an effect's parameters and choices
//
// Description format: a line "[Preset name]" starts a preset; "voicing: text" describes it (for
// the docs); every other line "Effect: Param=value, Param=value" appends an effect to the chain
// (the effect's class or display name; a second line of the same effect takes its next instance)
// and sets its parameters by their names without the effect's prefix and instance ("Drive",
// "1 Type"). A value is a number 0..1, "on"/"off", a choice's own text or "#n", the n-th choice
// counted from 0. "#" after white space starts a comment.

#include "EffectParams.h"
#include "FrameworkTrace.h"
#include "ParamRecord.h"
#include "RackEffectTypes.h"
#include "SafeFileName.h"
#include "TSVSerializer.h"
#include "UserDataFolder.h"
#include "VorlakPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <map>

namespace
{
int fail (const juce::String& message)
{
    std::fprintf (stderr, "gorvanth-presetgen: %s\n", message.toRawUTF8());
    return 1;
}

const EffectRack::RackEffectTypeInfo* findType (const juce::String& name)
{
    for (const auto& t : EffectRack::rackEffectTypes)
        if (name == t.className || name == t.displayName)
            return &t;
    return nullptr;
}

/** The words every parameter name of the effect starts with ("Tap Delay", "Cabinets"). */
juce::String prefixOf (VorlakPlugin& plugin, EffectRack::RackEffect& effect)
{
    juce::String common = plugin.parameter (effect.getParamIndex (0)).name;
    for (int k = 1; k < effect.getNumParams(); ++k)
    {
        const auto& n = plugin.parameter (effect.getParamIndex (k)).name;
        int i = 0;
        while (i < common.length() && i < n.length() && common[i] == n[i])
            ++i;
        common = common.substring (0, i);
    }
    return common.upToLastOccurrenceOf (" ", false, false);
}

bool parseValue (const ParamRecord& r, const juce::String& text, float& out)
{
    const auto t = text.trim();
    if (r.numChoices() == 2 && (t == "on" || t == "off"))
    {
        out = t == "on" ? 1.0f : 0.0f;
        return true;
    }
    if (r.numChoices() > 1 && t.startsWithChar ('#') && t.substring (1).containsOnly ("0123456789") && t.length() > 1)
    {
        const int i = t.substring (1).getIntValue();
        if (i >= r.numChoices())
            return false;
        out = ParamConversion::valueOfChoice (i, r.numChoices());
        return true;
    }
    if (r.numChoices() > 1)
    {
        if (const int i = r.choices.indexOf (t); i >= 0)
        {
            // The value the instrument itself gives the choice (its menus, its state loads).
            out = ParamConversion::valueOfChoice (i, r.numChoices());
            return true;
        }
    }
    if (t.isEmpty() || ! t.containsOnly ("0123456789.") )
        return false;
    out = t.getFloatValue();
    return out >= 0.0f && out <= 1.0f;
}

struct Preset
{
    juce::String name, voicing;
    std::vector<std::pair<juce::String, juce::String>> effects;   // effect name, settings
};

bool parseDescriptions (const juce::String& text, std::vector<Preset>& presets, juce::String& error)
{
    int lineNumber = 0;
    for (auto line : juce::StringArray::fromLines (text))
    {
        ++lineNumber;
        line = (line.startsWithChar ('#') ? juce::String() : line.upToFirstOccurrenceOf (" #", false, false)).trim();
        if (line.isEmpty())
            continue;
        if (line.startsWithChar ('[') && line.endsWithChar (']'))
        {
            presets.push_back ({ line.substring (1, line.length() - 1).trim(), {}, {} });
            continue;
        }
        if (presets.empty() || ! line.containsChar (':'))
        {
            error = "line " + juce::String (lineNumber) + ": expected \"[name]\" or \"Effect: settings\"";
            return false;
        }
        const auto head = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto rest = line.fromFirstOccurrenceOf (":", false, false).trim();
        if (head == "voicing")
            presets.back().voicing << (presets.back().voicing.isEmpty() ? "" : " ") << rest;
        else
            presets.back().effects.emplace_back (head, rest);
    }
    return true;
}

bool buildPreset (VorlakPlugin& plugin, const Preset& preset, TSVSerializer& out, juce::String& error)
{
    plugin.factoryResetParameters (2);
    auto& rack = plugin.getRack();
    std::map<int, int> instances;
    std::vector<int> chain;
    std::vector<std::pair<int, juce::String>> settings;
    for (const auto& [effectName, text] : preset.effects)
    {
        const auto* type = findType (effectName);
        if (type == nullptr)
            return (error = preset.name + ": unknown effect " + effectName), false;
        const int instance = ++instances[type->typeID];
        if (instance > EffectRack::instancesPerRackEffectType)
            return (error = preset.name + ": more than three " + effectName), false;
        const int index = EffectRack::rackEffectIndexInSystem (type->typeID, instance);
        chain.push_back (index);
        settings.emplace_back (index, text);
    }
    rack.replaceChain (chain);
    for (const auto& [index, text] : settings)
    {
        auto& effect = *rack.getRegistered (index);
        const auto prefix = prefixOf (plugin, effect);
        const auto suffix = " " + juce::String (index % EffectRack::instancesPerRackEffectType + 1);
        if (effect.hasOnOffSwitch())
            plugin.setParameterValue (effect.getParamIndex (0), false, false, 1.0f);
        for (auto item : juce::StringArray::fromTokens (text, ",", ""))
        {
            item = item.trim();
            if (item.isEmpty())
                continue;
            const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = item.fromFirstOccurrenceOf ("=", false, false).trim();
            const int p = plugin.findParameter (prefix + " " + key + suffix);
            float v = 0.0f;
            if (p < 0)
                return (error = preset.name + ": no parameter \"" + prefix + " " + key + suffix + "\""), false;
            if (! item.containsChar ('=') || ! parseValue (plugin.parameter (p), value, v))
                return (error = preset.name + ": bad value in \"" + item + "\""), false;
            plugin.setParameterValue (p, false, false, v);
        }
    }
    TSVSerializer built;
    plugin.saveParametersTo (built, 2);
    if (! plugin.canLoadParametersFrom (built, 2))
        return (error = preset.name + ": the instrument refuses the state it saved"), false;

    // The file holds what the instrument holds once it has loaded it, so that a load followed by
    // a save (or the preset column's check for unsaved changes) finds the file unchanged: the
    // state goes through the instrument's own load (which sets some values from their effect's
    // own keys, such as a cabinet's slot from its name) and is saved again, and that must be
    // stable.
    out.clear();
    plugin.loadParametersFrom (built, 2);
    plugin.saveParametersTo (out, 2);
    TSVSerializer again;
    plugin.loadParametersFrom (out, 2);
    plugin.saveParametersTo (again, 2);
    if (! again.equals (out))
        return (error = preset.name + ": the instrument does not load its own save back unchanged"), false;
    return true;
}

juce::String cppSource (const std::vector<Preset>& presets, const std::vector<TSVSerializer>& states)
{
    juce::String s;
    s << "// Generated by gorvanth-presetgen from tools/presetgen/factory-presets.txt; do not edit.\n"
      << "#include \"FactoryPresets.h\"\n\n"
      << "const std::vector<FactoryPresets::Entry>& FactoryPresets::entries()\n{\n"
      << "    static const std::vector<Entry> list {\n";
    for (size_t i = 0; i < presets.size(); ++i)
        s << "        { \"" << presets[i].name << "\", R\"gvnfx(" << juce::String (states[i].toText()) << ")gvnfx\" },\n";
    s << "    };\n    return list;\n}\n";
    return s;
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    const char* usage = "usage: gorvanth-presetgen --descriptions FILE (--out DIR | --cpp FILE) [--verbose]\n"
                        "       gorvanth-presetgen --list EFFECT [--verbose]\n";
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--help" || juce::String (argv[i]) == "-h")
        {
            std::fputs (usage, stdout);
            return 0;
        }
    juce::File descriptions, outDir, cppFile;
    juce::String listEffect;
    for (int i = 1; i < argc; i += 2)
    {
        const juce::String arg (argv[i]), value (i + 1 < argc ? argv[i + 1] : "");
        if ((arg != "--descriptions" && arg != "--out" && arg != "--cpp" && arg != "--list") || value.isEmpty())
        {
            std::fprintf (stderr, "gorvanth-presetgen: bad argument %s\n%s", arg.toRawUTF8(), usage);
            return 2;
        }
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        if (arg == "--descriptions") descriptions = file;
        else if (arg == "--out") outDir = file;
        else if (arg == "--cpp") cppFile = file;
        else if (arg == "--list") listEffect = value;
        else return fail ("unknown argument " + arg);
    }
    if (listEffect.isEmpty() && (descriptions == juce::File() || (outDir == juce::File() && cppFile == juce::File())))
    {
        std::fputs (usage, stderr);
        return 2;
    }

    // The instrument builds three effects of every type of the type table.
    if (const auto problem = gvn::params::rackEffectCaseProblem(); ! problem.empty())
        return fail (problem);

    // A scratch per-user folder: building the instrument writes its default files there.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gorvanth-presetgen-", "");
    scratch.createDirectory();
    UserDataFolder::setRootForTesting (scratch);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        VorlakPlugin plugin;
        if (listEffect.isNotEmpty())
        {
            const auto* type = findType (listEffect);
            if (type == nullptr)
                result = fail ("unknown effect " + listEffect);
            else
            {
                auto& effect = *plugin.getRack().getRegistered (EffectRack::rackEffectIndexInSystem (type->typeID, 1));
                for (int k = 0; k < effect.getNumParams(); ++k)
                {
                    const auto& r = plugin.parameter (effect.getParamIndex (k));
                    std::printf ("%s (factory %.3f)%s%s\n", r.name.toRawUTF8(), (double) r.factoryValue,
                                 r.numChoices() > 2 ? ": " : "", r.numChoices() > 2 ? r.choices.joinIntoString (" | ").toRawUTF8() : "");
                }
            }
        }
        else
        {
            std::vector<Preset> presets;
            juce::String error;
            if (! descriptions.existsAsFile())
                result = fail ("cannot read " + descriptions.getFullPathName());
            else if (! parseDescriptions (descriptions.loadFileAsString(), presets, error))
                result = fail (descriptions.getFileName() + ": " + error);
            std::vector<TSVSerializer> states (presets.size());
            for (size_t i = 0; result == 0 && i < presets.size(); ++i)
                if (! buildPreset (plugin, presets[i], states[i], error))
                    result = fail (error);
            if (result == 0 && outDir != juce::File())
            {
                outDir.createDirectory();
                for (size_t i = 0; result == 0 && i < presets.size(); ++i)
                    if (const auto f = SafeFileName::childOf (outDir, presets[i].name + ".gvnFX"); f == juce::File() || ! states[i].saveToFile (f))
                        result = fail ("cannot write the preset " + presets[i].name);
            }
            if (result == 0 && cppFile != juce::File())
            {
                const auto source = cppSource (presets, states);
                // Unchanged text keeps its time stamp, so nothing is rebuilt for nothing.
                if (source != cppFile.loadFileAsString()
                    && ! (cppFile.getParentDirectory().createDirectory().wasOk() && cppFile.replaceWithText (source)))
                    result = fail ("cannot write " + cppFile.getFullPathName());
            }
        }
    }
    UserDataFolder::setRootForTesting ({});
    scratch.deleteRecursively();
    return result;
}
