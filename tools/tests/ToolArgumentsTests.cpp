// Every tool and benchmark of the build (the list is written by the build from every program made
// by gorvanth_add_tool or gorvanth_add_benchmark, tools/tests/CMakeLists.txt), run in an empty
// folder of its own: "--help" prints the usage on standard output and exits 0; an unknown option
// prints something on standard error and exits 2; neither run leaves a file or folder behind (a
// program that took "--help" for a folder or file name would write it there) or writes a line of
// the framework's trace unasked. A tool with a short real run makes it without a trace line too,
// and writes them when asked for.
#include <FrameworkTraceLines.h>
#include <ScopedEnvironmentVariable.h>

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <ostream>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
struct ToolProgram
{
    const char* name;
    const char* path;     ///< the executable
    const char* script;   ///< for an interpreter: the script it runs ("" for none)
    std::vector<const char*> run;   ///< the arguments of a short real run (none: the program has none)
};

void PrintTo (const ToolProgram& program, std::ostream* out)
{
    *out << program.name;
}

const ToolProgram programs[] = {
#include "ToolPrograms.inc"
};

struct Run
{
    int status = -1;   ///< exit status; -1 when it did not exit by itself within the time
    juce::String out, err;
};

/** Runs the program with its arguments in `folder`, its output captured in files outside it. */
Run runIn (const ToolProgram& program, const std::vector<const char*>& arguments, const juce::File& folder, const juce::File& outputs)
{
    const auto outFile = outputs.getChildFile ("out.txt"), errFile = outputs.getChildFile ("err.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, folder.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> argv { const_cast<char*> (program.path) };
    if (*program.script != 0)
        argv.push_back (const_cast<char*> (program.script));
    for (const char* argument : arguments)
        argv.push_back (const_cast<char*> (argument));
    argv.push_back (nullptr);

    Run run;
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.path, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
    {
        run.err = "cannot start: " + juce::String (std::strerror (spawned));
        return run;
    }
    // A program that answers its command line exits at once; one that starts its real work
    // instead is stopped after a minute.
    auto exited = std::async (std::launch::async, [pid]
    {
        int status = 0;
        return waitpid (pid, &status, 0) == pid ? status : -1;
    });
    if (exited.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        kill (pid, SIGKILL);
        exited.get();
        run.err = "did not exit within 60 s";
        return run;
    }
    const int status = exited.get();
    run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    return run;
}

/** The lines of the framework's trace in a program's standard error, joined. */
juce::String traceLinesIn (const juce::String& err)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (err))
        if (gvn::test::isFrameworkTraceLine (line))
            found.add (line);
    return found.joinIntoString (" | ");
}

struct ToolArguments : ::testing::TestWithParam<ToolProgram>
{
    // Nobody asks for the trace lines, whatever the environment the tests run in.
    gvn::test::ScopedEnvironmentVariable verbose { "GORVANTH_VERBOSE", nullptr };
    juce::TemporaryFile place { "gorvanth-tool-args" };
    juce::File cwd, outputs;

    void SetUp() override
    {
        const auto root = place.getFile();
        cwd = root.getChildFile ("cwd");
        outputs = root.getChildFile ("outputs");
        ASSERT_TRUE (cwd.createDirectory());
        ASSERT_TRUE (outputs.createDirectory());
    }

    void TearDown() override { place.getFile().deleteRecursively(); }

    juce::StringArray leftBehind() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (cwd, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            names.add (entry.getFile().getFileName());
        for (const auto& entry : juce::RangedDirectoryIterator (cwd, false, ".*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        return names;
    }
};
} // namespace

TEST_P (ToolArguments, HelpPrintsTheUsageAndAnUnknownOptionIsRefusedWithNothingWritten)
{
    const auto& program = GetParam();

    const auto help = runIn (program, { "--help" }, cwd, outputs);
    EXPECT_EQ (help.status, 0) << help.err;
    EXPECT_TRUE (help.out.trim().isNotEmpty()) << "the usage on standard output";
    EXPECT_EQ (leftBehind().joinIntoString (", "), "") << "--help wrote into its folder";
    EXPECT_EQ (traceLinesIn (help.err), "") << "--help: trace lines unasked";

    const auto bogus = runIn (program, { "--bogus" }, cwd, outputs);
    EXPECT_EQ (bogus.status, 2) << bogus.out << bogus.err;
    EXPECT_TRUE (bogus.err.trim().isNotEmpty()) << "the reason on standard error";
    EXPECT_EQ (leftBehind().joinIntoString (", "), "") << "--bogus wrote into its folder";
    EXPECT_EQ (traceLinesIn (bogus.err), "") << "--bogus: trace lines unasked";
}

TEST (ToolTrace, AProgramAskedForTheTraceLinesWritesThem)
{
    // gorvanth-presetgen builds the real instrument, whose singletons are traced; asked by the
    // command line or by the environment, it writes them.
    const auto* presetgen = std::find_if (std::begin (programs), std::end (programs),
                                          [] (const ToolProgram& p) { return std::strcmp (p.name, "gorvanth-presetgen") == 0; });
    if (presetgen == std::end (programs))
        GTEST_SKIP() << "gorvanth-presetgen is not built";
    for (const bool byTheEnvironment : { false, true })
    {
        juce::TemporaryFile place { "gorvanth-tool-trace" };
        const auto cwd = place.getFile().getChildFile ("cwd"), outputs = place.getFile().getChildFile ("outputs");
        ASSERT_TRUE (cwd.createDirectory() && outputs.createDirectory());
        const gvn::test::ScopedEnvironmentVariable verbose ("GORVANTH_VERBOSE", byTheEnvironment ? "1" : nullptr);
        auto arguments = presetgen->run;
        if (! byTheEnvironment)
            arguments.push_back ("--verbose");
        const auto run = runIn (*presetgen, arguments, cwd, outputs);
        place.getFile().deleteRecursively();
        EXPECT_EQ (run.status, 0) << run.err;
        EXPECT_NE (traceLinesIn (run.err), "") << (byTheEnvironment ? "GORVANTH_VERBOSE=1" : "--verbose") << " asked for them";
    }
}

std::string testNameOf (const ::testing::TestParamInfo<ToolProgram>& info)
{
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P (EveryTool, ToolArguments, ::testing::ValuesIn (programs), testNameOf);

namespace
{
/** The programs with a short real run. */
std::vector<ToolProgram> programsWithARun()
{
    std::vector<ToolProgram> found;
    std::copy_if (std::begin (programs), std::end (programs), std::back_inserter (found), [] (const ToolProgram& p) { return ! p.run.empty(); });
    return found;
}

using ToolRun = ToolArguments;
} // namespace

TEST_P (ToolRun, SucceedsWithoutATraceLineUnasked)
{
    const auto& program = GetParam();
    const auto run = runIn (program, program.run, cwd, outputs);
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (traceLinesIn (run.err), "") << "trace lines unasked";
}

INSTANTIATE_TEST_SUITE_P (EveryToolWithARun, ToolRun, ::testing::ValuesIn (programsWithARun()), testNameOf);
