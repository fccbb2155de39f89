// Every named call the editor, its pages and widgets, the tools and the plug-in make with a name
// fixed in the code, collected from the sources (new call sites join by themselves), must reach a
// handler: one the live plug-in registered, or one the sources register on an editor page or an
// effect model. A misspelt name would otherwise do nothing, silently.
#include "ProcessorTestSupport.h"

#include <NamedCallSites.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
const std::filesystem::path sourceRoot { GORVANTH_SOURCE_DIR };

/** Names the live plug-in answers among `names`. */
std::set<std::string> answeredByThePlugin (const std::vector<gvn::test::NamedCallSite>& sites)
{
    VorlakPlugin plugin;
    std::set<std::string> answered;
    for (const auto& site : sites)
        if (plugin.hasMethod (juce::Identifier (site.name)))
            answered.insert (site.name);
    return answered;
}
} // namespace

TEST (NamedCalls, EveryCallSitesNameReachesAHandler)
{
    const auto sites = gvn::test::collectNamedCallSites (sourceRoot);
    const auto registered = gvn::test::collectRegisteredNames (sourceRoot);
    const auto plugin = answeredByThePlugin (sites);

    // The collection sees the editor's three kinds of caller (window and pages, the playing page,
    // the widgets) and the plug-in's own; an empty or thin list means the scan broke.
    std::map<std::string, int> perFolder;
    for (const auto& site : sites)
        ++perFolder[site.file.substr (0, site.file.find ('/', site.file.find ('/') + 1))];
    for (const char* folder : { "editor/shell", "editor/playing", "editor/widgets", "plugin/processor" })
    {
        EXPECT_GT (perFolder[folder], 0) << "no named call found under " << folder;
    }
    ASSERT_GT (sites.size(), 50u);

    for (const auto& site : sites)
    {
        EXPECT_TRUE (plugin.count (site.name) > 0 || registered.count (site.name) > 0)
            << site.file << ":" << site.line << " calls \"" << site.name << "\", which nothing registers";
    }
}

TEST (NamedCalls, TheCollectionFindsEveryFormOfCallAndAMisspeltName)
{
    // A small source tree with each form of call site; "getDropAIsOff" is registered nowhere.
    gvn::test::TempDir tree ("gorvanth-named-calls");
    tree.write ("editor/panel/Panel.h",
                "struct PanelNames { const juce::Identifier setParam { \"Panel::setParam\" }; };\n"
                "class Panel { const juce::Identifier counter; };\n"
                "namespace text { const char* unsaved = \"Save first?\"; }\n");
    tree.write ("editor/panel/Panel.cpp",
                "const juce::Identifier idLevel (\"getLevel\"), idMix (\"getMix\");\n"
                "Panel::Panel() : counter (\"getCounter\") {}\n"
                "void Panel::tick()\n"
                "{\n"
                "    NamedCalls::call (*this, \"setLight\", 1.0f);\n"
                "    const float l = NamedCalls::ask<float> (*owner, idLevel, 0.0f);\n"
                "    const int c = NamedCalls::ask<int> (*this, counter, 0);\n"
                "    tell (idMix, 1);\n"
                "    ask (\"getDropAIsOff\", false);\n"
                "    o.callDynamicMethod (juce::Identifier (\"playNote\"), stack);\n"
                "    callWith<int> (*this, names().setParam, 3, &v, 0);\n"
                "    EditorDialogs::ask (\"Reset to factory defaults:\", \"Sure?\", done);\n"
                "    ask ({}, text::unsaved, done);\n"
                "    // ask (\"inAComment\", false);\n"
                "    tell (name, 1);\n"
                "}\n");
    tree.write ("rack/Model.cpp",
                "void Model::registerMethods()\n"
                "{\n"
                "    getRawFunctor (\"getLevel\") = [] (Stack&) {};\n"
                "    getRawFunctor (juce::Identifier (\"getMix\")) = [] (Stack&) {};\n"
                "    bind (\"getCounter\", [] (Stack&) {});\n"
                "    getRawFunctor (n.setParam) = [] (Stack&) {};\n"
                "}\n");
    tree.write ("editor/tests/PanelTests.cpp", "TEST (P, Q) { ask (\"onlyInATest\", 0); }\n");

    std::vector<std::string> called, unanswered;
    const auto registered = gvn::test::collectRegisteredNames (tree.path());
    for (const auto& site : gvn::test::collectNamedCallSites (tree.path()))
    {
        called.push_back (site.name + "@" + std::to_string (site.line));
        if (registered.count (site.name) == 0)
            unanswered.push_back (site.name);
    }
    std::sort (called.begin(), called.end());
    EXPECT_EQ (called, (std::vector<std::string> { "Panel::setParam@11", "getCounter@7", "getDropAIsOff@9", "getLevel@6",
                                                   "getMix@8", "playNote@10", "setLight@5" }));
    std::sort (unanswered.begin(), unanswered.end());
    EXPECT_EQ (registered, (std::set<std::string> { "Panel::setParam", "getCounter", "getLevel", "getMix" }));
    EXPECT_EQ (unanswered, (std::vector<std::string> { "getDropAIsOff", "playNote", "setLight" }));
}
