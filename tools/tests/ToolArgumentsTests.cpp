// Every tool and benchmark of the build (the list is written by the build from every program made
// by gorvanth_add_tool or gorvanth_add_benchmark, tools/tests/CMakeLists.txt), run in an empty
// folder of its own: "--help" prints the usage on standard output and exits 0; an unknown option
// prints something on standard error and exits 2; neither run leaves a file or folder behind (a
// program that took "--help" for a folder or file name would write it there) or writes a line of
// the framework's trace unasked. A tool with a short real run makes it without a trace line too,
// and writes them when asked for. Each also answers from a folder, and with a home folder, whose
// names hold a byte that is not UTF-8; the tools that take paths or use the per-user folder run
// for real there.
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
#include <stdexcept>
#include <string>
#include <sys/stat.h>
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

/** Runs the program with `arguments` in `folder` (its path as bytes), its output captured in
    files outside it; `environment` replaces the test's own when given. */
Run runIn (const ToolProgram& program, const std::vector<std::string>& arguments, const std::string& folder, const juce::File& outputs,
           char* const* environment = environ)
{
    const auto outFile = outputs.getChildFile ("out.txt"), errFile = outputs.getChildFile ("err.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, folder.c_str());
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen (&actions, 2, errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> argv { const_cast<char*> (program.path) };
    if (*program.script != 0)
        argv.push_back (const_cast<char*> (program.script));
    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));
    argv.push_back (nullptr);

    Run run;
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.path, &actions, nullptr, argv.data(), environment);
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
    if (WIFSIGNALED (status))
        run.err = "ended by signal " + juce::String (WTERMSIG (status)) + "\n";
    run.out = outFile.loadFileAsString();
    run.err += errFile.loadFileAsString();
    return run;
}

Run runIn (const ToolProgram& program, const std::vector<const char*>& arguments, const juce::File& folder, const juce::File& outputs)
{
    return runIn (program, std::vector<std::string> (arguments.begin(), arguments.end()), folder.getFullPathName().toStdString(), outputs);
}

/** The test's environment with HOME replaced and the per-user folder's override removed. */
struct EnvironmentWithHome
{
    explicit EnvironmentWithHome (const std::string& home)
    {
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && std::strncmp (*e, "GORVANTH_USER_DATA_DIR=", 23) != 0)
                strings.emplace_back (*e);
        strings.push_back ("HOME=" + home);
        for (auto& st : strings)
            pointers.push_back (st.data());
        pointers.push_back (nullptr);
    }

    char* const* get() const { return pointers.data(); }

    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

const ToolProgram& programNamed (const char* name)
{
    for (const auto& program : programs)
        if (std::strcmp (program.name, name) == 0)
            return program;
    throw std::runtime_error (std::string ("no program ") + name);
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

    /** A new folder under the test's place whose name holds the byte 0x80 (not UTF-8), as bytes. */
    std::string strayByteFolder (const std::string& name) const
    {
        const auto path = place.getFile().getFullPathName().toStdString() + "/" + name + " \x80";
        EXPECT_EQ (::mkdir (path.c_str(), 0755), 0) << path;
        return path;
    }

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

TEST_P (ToolArguments, AnswersInAFolderAndWithAHomeWhoseNamesAreNotUtf8)
{
    const auto& program = GetParam();
    const auto folder = strayByteFolder ("cwd"), home = strayByteFolder ("home");
    const EnvironmentWithHome environment (home);

    const auto help = runIn (program, { "--help" }, folder, outputs, environment.get());
    EXPECT_EQ (help.status, 0) << help.err;
    EXPECT_TRUE (help.out.trim().isNotEmpty()) << "the usage on standard output";

    const auto bogus = runIn (program, { "--bogus" }, folder, outputs, environment.get());
    EXPECT_EQ (bogus.status, 2) << bogus.out << bogus.err;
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

// The tools that take a path relative to the working folder, or use the per-user folder, run for
// real from such a folder and with such a home: the folder's name reaches them with U+FFFD in
// place of the stray byte, which names no folder on disk. A tool that writes into an existing
// folder refuses with a message; one that creates its output folder with its parents creates
// it under the replaced name, beside the real folder, and says where.
struct ToolsWithStrayBytePaths : ToolArguments {};

TEST_F (ToolsWithStrayBytePaths, RunForRealWithoutCrashing)
{
    const auto folder = strayByteFolder ("cwd"), home = strayByteFolder ("home");
    const EnvironmentWithHome environment (home);
    const auto library = place.getFile().getChildFile ("library");
    ASSERT_TRUE (library.createDirectory());

    struct Row { const char* program; std::vector<std::string> arguments; int status; const char* says; };
    const Row rows[] {
        // The library folder is a real one; the per-user folder lies under the home with U+FFFD.
        { "gorvanth-makelib", { "--use-if-unset", library.getFullPathName().toStdString() }, 0, "" },
        { "gorvanth-makelib", { "--use-if-unset", "relative-library" }, 1, "needs an existing library folder" },
        { "gorvanth-render", { "--write-demo-state", "demo.gvnstate" }, 1, "gorvanth-render: " },
        { "gorvanth-render", { "--library", "lib", "--midi", "in.mid", "--out", "out.wav" }, 1, "" },
        { "gorvanth-loopgen", { "loops" }, 0, "" },
        { "gorvanth-demophrase", { "phrase.mid" }, 0, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.program + (" " + row.arguments.front()));
        const auto run = runIn (programNamed (row.program), row.arguments, folder, outputs, environment.get());
        EXPECT_EQ (run.status, row.status) << run.out << run.err;
        EXPECT_TRUE (run.err.contains (row.says)) << run.err;
        EXPECT_FALSE (run.err.contains ("ended by signal")) << run.err;
    }
    const auto replaced = place.getFile().getChildFile (juce::CharPointer_UTF8 ("cwd \xEF\xBF\xBD"));
    EXPECT_TRUE (replaced.getChildFile ("loops").isDirectory());
    EXPECT_TRUE (replaced.getChildFile ("phrase.mid").existsAsFile());
    const auto stored = place.getFile().getChildFile (juce::CharPointer_UTF8 ("home \xEF\xBF\xBD"))
                            .getChildFile (".config/Quenmark/Gorvanth/SamplePath.txt");
    EXPECT_EQ (stored.loadFileAsString().trim(), library.getFullPathName());
}
