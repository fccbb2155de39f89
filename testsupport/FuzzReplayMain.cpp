// The main() of a fuzz target's replay program: feeds every file named on the command line (a
// folder: every regular file in it, in name order) to the target's entry function once. A
// crash, sanitizer report or abort fails the run, so CTest replays the seed corpus (and any
// crash file added to it) as an ordinary test. Built by gorvanth_add_fuzz_target.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" __attribute__ ((weak)) int LLVMFuzzerInitialize (int* argc, char*** argv);

int main (int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize (&argc, &argv);

    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path path (argv[i]);
        if (std::filesystem::is_directory (path))
        {
            for (const auto& entry : std::filesystem::directory_iterator (path))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else
        {
            files.push_back (path);
        }
    }
    std::sort (files.begin(), files.end());

    if (files.empty())
    {
        std::fprintf (stderr, "no inputs: give corpus folders or files\n");
        return 1;
    }

    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        if (! in)
        {
            std::fprintf (stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::printf ("%s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }
    std::printf ("replayed %zu inputs\n", files.size());
    return 0;
}
