// The LV2 manifest step of the build: JUCE's turtle dump program, which loads the freshly built
// plug-in and constructs it once to describe its ports and parameters. Constructing the
// instrument reads and writes its per-user folder, so the dump runs with that folder moved to a
// scratch folder (GORVANTH_USER_DATA_DIR) that is removed afterwards: building never touches the
// builder's own settings.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int juceLv2DumpMain (int argc, const char** argv);

int main (int argc, const char** argv)
{
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path (ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "gorvanth-lv2-manifest-XXXXXX").string();
    const char* scratch = mkdtemp (pattern.data());
    if (scratch == nullptr)
    {
        std::fprintf (stderr, "lv2 manifest step: cannot create a scratch folder\n");
        return 1;
    }
    setenv ("GORVANTH_USER_DATA_DIR", scratch, 1);
    const int result = juceLv2DumpMain (argc, argv);
    std::filesystem::remove_all (scratch, ec);
    return result;
}
