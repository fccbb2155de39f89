#include "NamedCallSites.h"

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace gvn::test
{
namespace
{
namespace fs = std::filesystem;

struct SourceFile
{
    fs::path path;
    std::string relative;
    std::string text;
};

bool isOwnSourceFolder (const fs::path& folder)
{
    const auto name = folder.filename().string();
    return ! (name.empty() || name[0] == '.' || name == "tests" || name == "bench" || name == "fuzz"
              || name == "docs" || name.rfind ("build", 0) == 0 || name == "testsupport");
}

std::vector<SourceFile> ownSources (const fs::path& root)
{
    std::vector<SourceFile> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator (root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment (error))
    {
        if (error)
            break;
        if (it->is_directory() && ! isOwnSourceFolder (it->path()))
        {
            it.disable_recursion_pending();
            continue;
        }
        const auto extension = it->path().extension();
        if (! it->is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in (it->path());
        std::stringstream text;
        text << in.rdbuf();
        files.push_back ({ it->path(), fs::relative (it->path(), root).generic_string(), text.str() });
    }
    return files;
}

int lineAt (const std::string& text, size_t offset)
{
    return 1 + (int) std::count (text.begin(), text.begin() + (std::ptrdiff_t) offset, '\n');
}

/** The text with comments blanked (line breaks and offsets kept), string literals untouched. */
std::string withoutComments (const std::string& text)
{
    std::string out = text;
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (out[i] == '"')
        {
            for (++i; i < out.size() && out[i] != '"'; ++i)
                if (out[i] == '\\')
                    ++i;
        }
        else if (out.compare (i, 2, "//") == 0)
        {
            for (; i < out.size() && out[i] != '\n'; ++i)
                out[i] = ' ';
        }
        else if (out.compare (i, 2, "/*") == 0)
        {
            const auto end = out.find ("*/", i + 2);
            const auto stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n')
                    out[i] = ' ';
            --i;
        }
    }
    return out;
}
} // namespace

std::vector<NamedCallSite> collectNamedCallSites (const fs::path& sourceRoot)
{
    // A variable (or member) initialised with a literal: `juce::Identifier idRepeat ("isRepeatOn")`,
    // `loadingCounter ("GetLoadingCounter")` in a constructor's list.
    static const std::regex constant (R"re(\b([A-Za-z_]\w*)\s*[({]\s*"([^"\\]+)"\s*[)}])re");
    // The name argument: a literal, `juce::Identifier ("...")` or a variable.
    static const std::string name = R"re(\s*(?:juce::)?(?:Identifier\s*\(\s*)?(?:"([^"\\]+)"|([A-Za-z_]\w*)\s*[,)]))re";
    // Calls whose first argument is the name ...
    static const std::regex nameFirst (R"re((^|[^:\w])(callDynamicMethod|ask|tell|callOnBroadcast)\s*(?:<[^;(){}]*>)?\s*\()re" + name);
    // ... and the editor's helpers, whose second argument is.
    static const std::regex objectFirst (R"re(\bNamedCalls::(ask|call|callOnto)\s*(?:<[^;(){}]*>)?\s*\(\s*[^,;()]+(?:\([^()]*\))?[^,;()]*,)re" + name);

    std::vector<NamedCallSite> sites;
    for (const auto& file : ownSources (sourceRoot))
    {
        const auto text = withoutComments (file.text);
        std::map<std::string, std::string> constants;
        for (std::sregex_iterator it (text.begin(), text.end(), constant), end; it != end; ++it)
            constants.emplace ((*it)[1].str(), (*it)[2].str());

        auto collect = [&] (const std::regex& call, int literalGroup)
        {
            for (std::sregex_iterator it (text.begin(), text.end(), call), end; it != end; ++it)
            {
                const auto& m = *it;
                std::string found = m[literalGroup].str();
                if (! m[literalGroup].matched)
                {
                    const auto known = constants.find (m[literalGroup + 1].str());
                    if (known == constants.end())
                        continue;   // a name made at run time, or a parameter
                    found = known->second;
                }
                sites.push_back ({ found, file.relative, lineAt (text, (size_t) m.position (0)) });
            }
        };
        collect (nameFirst, 3);
        collect (objectFirst, 2);
    }
    return sites;
}

std::set<std::string> collectRegisteredNames (const fs::path& sourceRoot)
{
    static const std::regex registration (
        R"re(\b(?:getRawFunctor\s*\(\s*(?:juce::)?(?:Identifier\s*\(\s*)?|bind\s*\(\s*)"([^"\\]+)")re");
    std::set<std::string> names;
    for (const auto& file : ownSources (sourceRoot))
    {
        const auto text = withoutComments (file.text);
        for (std::sregex_iterator it (text.begin(), text.end(), registration), end; it != end; ++it)
            names.insert ((*it)[1].str());
    }
    return names;
}
} // namespace gvn::test
