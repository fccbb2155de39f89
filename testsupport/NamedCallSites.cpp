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

/** Name constants: a variable or member of type `juce::Identifier` initialised with a literal
    (`const juce::Identifier idRepeat ("isRepeatOn")`, `const juce::Identifier getRackSystem
    { "EffectUI::getRackSystem" };`, `loadingCounter ("GetLoadingCounter")` in a constructor's list
    for a member declared as an Identifier). Texts of other types (a prompt's words) are no names. */
using Constants = std::map<std::string, std::set<std::string>>;

/** The names declared with the type Identifier in `text` (`Identifier a, b;`, `Identifier a ("x"), b ("y")`). */
void identifierNamesIn (const std::string& text, std::set<std::string>& names)
{
    static const std::regex declaration (R"re(\bIdentifier\s+([^;]*);)re");
    static const std::regex declarator (R"re((?:^|,)\s*([A-Za-z_]\w*)\s*(?:[({]\s*"[^"]*"\s*[)}])?\s*(?=,|$))re");
    for (std::sregex_iterator it (text.begin(), text.end(), declaration), end; it != end; ++it)
    {
        const auto list = (*it)[1].str();
        for (std::sregex_iterator d (list.begin(), list.end(), declarator), dEnd; d != dEnd; ++d)
            names.insert ((*d)[1].str());
    }
}

Constants constantsIn (const std::string& text, const std::set<std::string>& identifierNames)
{
    static const std::regex constant (R"re(\b([A-Za-z_]\w*)\s*[({]\s*"([^"\\]+)"\s*[)}])re");
    Constants found;
    for (std::sregex_iterator it (text.begin(), text.end(), constant), end; it != end; ++it)
        if (identifierNames.count ((*it)[1].str()) > 0)
            found[(*it)[1].str()].insert ((*it)[2].str());
    return found;
}

/** Whether a literal can be a method name: words of letters, digits, '_' and ':', at most two. */
bool looksLikeAName (const std::string& literal)
{
    static const std::regex name (R"re(^[A-Za-z_][\w:]*( [A-Za-z_][\w:]*)?$)re");
    return std::regex_match (literal, name);
}

struct Scanned
{
    SourceFile file;
    std::string text;   ///< without comments
    Constants constants;
};

std::vector<Scanned> scanned (const fs::path& root, Constants& everywhere)
{
    std::vector<Scanned> files;
    std::set<std::string> identifierNames;
    for (auto& file : ownSources (root))
    {
        auto text = withoutComments (file.text);
        identifierNamesIn (text, identifierNames);
        files.push_back ({ std::move (file), std::move (text), {} });
    }
    for (auto& file : files)
    {
        file.constants = constantsIn (file.text, identifierNames);
        for (const auto& [name, literals] : file.constants)
            everywhere[name].insert (literals.begin(), literals.end());
    }
    return files;
}

/** The literal a name expression stands for: `"x"`, `juce::Identifier ("x")`, or a constant reached
    as `name`, `ns::name`, `names().name`, `n.name`, `p->name` (this file's constant first, else
    the one constant of that name anywhere). Empty when it stands for none (a name made at run
    time, a parameter, or a constant of that name with several values). */
std::string literalOf (std::string expression, const Constants& here, const Constants& everywhere)
{
    static const std::regex literal (R"re(^\s*(?:juce::)?(?:Identifier\s*[({]\s*)?"([^"\\]+)"\s*[)}]?\s*$)re");
    static const std::regex path (R"re(^\s*\*?\s*(?:[A-Za-z_]\w*\s*(?:\(\s*\))?\s*(?:\.|->|::)\s*)*([A-Za-z_]\w*)\s*$)re");
    std::smatch m;
    if (std::regex_match (expression, m, literal))
        return looksLikeAName (m[1].str()) ? m[1].str() : std::string();
    if (! std::regex_match (expression, m, path))
        return {};
    const auto name = m[1].str();
    for (const auto* table : { &here, &everywhere })
        if (const auto found = table->find (name); found != table->end())
            return found->second.size() == 1 ? *found->second.begin() : std::string();
    return {};
}

/** The first `count` arguments of the call whose '(' is at `open`, split at top-level commas. */
std::vector<std::string> argumentsAt (const std::string& text, size_t open, size_t count)
{
    std::vector<std::string> arguments;
    std::string current;
    int depth = 0;
    for (size_t i = open + 1; i < text.size() && arguments.size() < count; ++i)
    {
        const char c = text[i];
        if (c == '"')
        {
            const auto start = i;
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            current += text.substr (start, i - start + 1);
            continue;
        }
        if (c == '(' || c == '{' || c == '[' || c == '<')
            ++depth;
        else if (c == ')' || c == '}' || c == ']' || c == '>')
        {
            if (c == ')' && depth == 0)
            {
                arguments.push_back (current);
                break;
            }
            if (! (c == '>' && i > 0 && text[i - 1] == '-'))
                --depth;
        }
        else if (c == ',' && depth == 0)
        {
            arguments.push_back (current);
            current.clear();
            continue;
        }
        current += c;
    }
    return arguments;
}
} // namespace

std::vector<NamedCallSite> collectNamedCallSites (const fs::path& sourceRoot)
{
    // A call of a function whose name says it calls, asks or tells (callDynamicMethod, the
    // editor's NamedCalls::ask / call / callOnto, a page's ask / tell, callWith, callOnBroadcast,
    // ...), with an explicit template argument list or not. Its name argument is the first of
    // its first two arguments that stands for a literal.
    static const std::regex call (R"re((^|[^\w])((?:\w+::)*(\w*(?:[Cc]all|[Aa]sk|[Tt]ell)\w*))\s*(?:<[^;(){}]*>)?\s*\()re");
    Constants everywhere;
    const auto files = scanned (sourceRoot, everywhere);
    std::vector<NamedCallSite> sites;
    for (const auto& [file, text, constants] : files)
    {
        for (std::sregex_iterator it (text.begin(), text.end(), call), end; it != end; ++it)
        {
            const auto& m = *it;
            const auto qualified = m[2].str();
            if (qualified.find ("EditorDialogs::") != std::string::npos || qualified.find ("std::") == 0
                || qualified.find ("callAsync") != std::string::npos)
                continue;
            const auto open = (size_t) (m.position (0) + m.length (0) - 1);
            // A declaration or definition has typed parameters, never a literal or a constant.
            for (const auto& argument : argumentsAt (text, open, 2))
                if (const auto name = literalOf (argument, constants, everywhere); ! name.empty())
                {
                    sites.push_back ({ name, file.relative, lineAt (text, (size_t) m.position (2)) });
                    break;
                }
        }
    }
    return sites;
}

std::set<std::string> collectRegisteredNames (const fs::path& sourceRoot)
{
    static const std::regex registration (R"re(\b(getRawFunctor|bind)\s*\()re");
    Constants everywhere;
    const auto files = scanned (sourceRoot, everywhere);
    std::set<std::string> names;
    for (const auto& [file, text, constants] : files)
        for (std::sregex_iterator it (text.begin(), text.end(), registration), end; it != end; ++it)
        {
            const auto open = (size_t) (it->position (0) + it->length (0) - 1);
            const auto arguments = argumentsAt (text, open, 1);
            if (! arguments.empty())
                if (const auto name = literalOf (arguments.front(), constants, everywhere); ! name.empty())
                    names.insert (name);
        }
    return names;
}
} // namespace gvn::test
