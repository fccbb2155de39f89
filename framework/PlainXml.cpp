/*
 * Checks a text against a narrow XML grammar and hands it to JUCE's reader only when it passes. A
 * single cursor moves forward through the text: first the prolog, then the root element, then
 * whatever trails it. Each step either advances the cursor and returns true or stores a reason and
 * returns false, which its callers pass straight up. Nesting is tracked in a vector of open
 * element names instead of on the call stack. The checker builds no tree, so an accepted text is
 * read a second time by JUCE.
 */
#include "PlainXml.h"

#include <vector>

namespace PlainXml
{
namespace
{
using Cursor = juce::CharPointer_UTF8;

bool isSpace (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart (juce::juce_wchar c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isNameChar (juce::juce_wchar c) noexcept { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The text's terminating 0 differs from every prefix character, so the comparison stops there and
// never reads past the end.
bool startsWith (Cursor p, const char* prefix) noexcept
{
    for (; *prefix != 0; ++prefix, ++p)
        if (*p != (juce::juce_wchar) (unsigned char) *prefix)
            return false;
    return true;
}

class Checker
{
public:
    Checker (const juce::String& text, int depthLimit) : p (text.getCharPointer()), maxDepth (depthLimit) {}

    bool run()
    {
        skipSpace();
        if (startsWith (p, "<?xml"))
        {
            // Both indexOf() and += count characters rather than bytes, so the sum stays right
            // when the declaration holds non-ASCII text.
            const auto end = p.indexOf (Cursor ("?>"));
            if (end < 0)
                return refuse ("unterminated XML declaration");
            p += end + 2;
        }
        if (! skipMisc())
            return false;
        // p[1] is read only after a "<" was seen, so at worst it is the terminator.
        if (*p != '<' || ! isNameStart (p[1]))
            return refuse (p.isEmpty() ? "no root element" : "text before the root element");
        if (! element())
            return false;
        if (! skipMisc())
            return false;
        return p.isEmpty() || refuse ("text after the root element");
    }

    juce::String reason;

private:
    Cursor p;
    const int maxDepth;
    // Its size is the current depth: startTag() pushes, a matching end tag in element() pops, and
    // an empty vector means the root is closed.
    std::vector<juce::String> open;   // names of the elements open around the cursor

    // Returns false whatever the reason, so a caller can record the reason and fail in one return
    // statement.
    bool refuse (const juce::String& why)
    {
        reason = why;
        return false;
    }

    void skipSpace() noexcept
    {
        while (isSpace (*p))
            ++p;
    }

    /** Steps past the text `end` from the cursor; false when it never comes. */
    bool skipPast (const char* end, const char* what)
    {
        const auto at = p.indexOf (Cursor (end));
        if (at < 0)
            return refuse (juce::String ("unterminated ") + what);
        p += at + (int) std::strlen (end);
        return true;
    }

    /** White space and comments (outside the root element). */
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (! startsWith (p, "<!--"))
                return true;
            // The opener is stepped over before the search, so its own dashes cannot serve as the
            // end: "<!-->" counts as unterminated.
            p += 4;
            if (! skipPast ("-->", "comment"))
                return false;
        }
    }

    juce::String name()
    {
        const auto start = p;
        while (isNameChar (*p))
            ++p;
        return juce::String (start, p);
    }

    /** "&...;" at the cursor: one of the predefined entities or a character reference. */
    bool entity()
    {
        ++p;
        // The semicolon is part of each name, so "&amp" without one matches nothing here and ends
        // as an unknown entity.
        for (auto* known : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (p, known))
            {
                p += (int) std::strlen (known);
                return true;
            }
        if (*p != '#')
            return refuse ("unknown entity");
        ++p;
        const bool hex = *p == 'x';
        if (hex)
            ++p;
        juce::int64 code = 0;
        int digits = 0;
        for (;; ++p, ++digits)
        {
            const auto c = *p;
            int v = -1;
            if (c >= '0' && c <= '9')
                v = (int) (c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                v = (int) (c - 'a') + 10;
            else if (hex && c >= 'A' && c <= 'F')
                v = (int) (c - 'A') + 10;
            if (v < 0)
                break;
            code = code * (hex ? 16 : 10) + v;
            // Testing after each digit also keeps code from overflowing on long input:
            // "&#x110000;" is refused at its sixth digit, when code becomes 0x110000.
            if (code > 0x10FFFF)
                return refuse ("character reference out of range");
        }
        // The digit count tells "&#;" and "&#x;", which have no digits, from a written zero, which
        // the next range test refuses.
        if (digits == 0 || *p != ';')
            return refuse ("damaged character reference");
        ++p;
        // 0xD800 to 0xDFFF are the UTF-16 surrogates, which are no characters by themselves;
        // "&#55296;" is 0xD800 and is refused.
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
            return refuse ("character reference out of range");
        return true;
    }

    /** A start tag from its "<": name, attributes, then "/>" or ">". Opens a level unless empty. */
    bool startTag()
    {
        // Callers have already seen a name start after the "<", so name() returns at least one
        // character.
        ++p;
        const auto tag = name();
        juce::StringArray attributes;
        for (;;)
        {
            // Noted before the space is skipped, because only an attribute needs it: a="1"b="2" is
            // refused at b, while "<a/>" and "<a >" both pass.
            const bool spaced = isSpace (*p);
            skipSpace();
            if (startsWith (p, "/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                // With maxDepth 2, "<a><b>" leaves two names in open, and a further start tag
                // ending in ">" is refused.
                if ((int) open.size() >= maxDepth)
                    return refuse ("nested deeper than " + juce::String (maxDepth) + " levels");
                open.push_back (tag);
                return true;
            }
            if (p.isEmpty())
                return refuse ("unterminated tag " + tag);
            if (! spaced || ! isNameStart (*p))
                return refuse ("damaged tag " + tag);
            const auto attribute = name();
            if (attributes.contains (attribute, true))
                return refuse ("attribute " + attribute + " repeated in " + tag);
            attributes.add (attribute);
            skipSpace();
            if (*p != '=')
                return refuse ("attribute " + attribute + " without a value");
            ++p;
            skipSpace();
            const auto quote = *p;
            if (quote != '"' && quote != '\'')
                return refuse ("attribute " + attribute + " without quotes");
            ++p;
            // Only the quote that opened the value ends it, so the other kind may appear inside.
            // The test for the end of the text keeps the cursor from running past the terminator.
            while (*p != quote)
            {
                if (p.isEmpty())
                    return refuse ("unterminated attribute " + attribute);
                if (*p == '<')
                    return refuse ("\"<\" in attribute " + attribute);
                if (*p == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                    ++p;
            }
            ++p;
        }
    }

    /** The root element and everything in it, without recursion. */
    bool element()
    {
        if (! startTag())
            return false;
        // Each turn moves the cursor forward or returns, so the loop ends on any text. A root such
        // as "<a/>" opens no level and skips the loop.
        while (! open.empty())
        {
            if (p.isEmpty())
                return refuse ("unterminated element " + open.back());
            const auto c = *p;
            if (c == '&')
            {
                if (! entity())
                    return false;
                continue;
            }
            if (c != '<')
            {
                ++p;
                continue;
            }
            if (p[1] == '/')
            {
                p += 2;
                const auto closing = name();
                skipSpace();
                // This comparison is case-sensitive, unlike the one for repeated attributes:
                // "</A>" does not close "<a>". White space is allowed only between the name and
                // the ">".
                if (closing != open.back() || *p != '>')
                    return refuse ("end tag " + closing + " does not close " + open.back());
                ++p;
                open.pop_back();
            }
            else if (startsWith (p, "<!--"))
            {
                // Comments and CDATA sections are matched before the general "<!" test further
                // down, which would otherwise refuse them as declarations.
                p += 4;
                if (! skipPast ("-->", "comment"))
                    return false;
            }
            else if (startsWith (p, "<![CDATA["))
            {
                // The content is skipped without being looked at, so "<" and "&" may stand in it
                // unescaped.
                p += 9;
                if (! skipPast ("]]>", "CDATA section"))
                    return false;
            }
            else if (p[1] == '?')
                return refuse ("processing instruction");
            else if (p[1] == '!')
                return refuse ("declaration inside an element");
            else if (! isNameStart (p[1]))
                return refuse ("stray \"<\"");
            else if (! startTag())
                return false;
        }
        return true;
    }
};
} // namespace

bool check (const juce::String& text, int maxDepth, juce::String* why)
{
    Checker checker (text, maxDepth);
    if (checker.run())
        return true;
    // Written only on refusal; after a success the caller's string keeps its old content.
    if (why != nullptr)
        *why = checker.reason;
    return false;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxDepth, juce::String* why)
{
    if (! check (text, maxDepth, why))
        return {};
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();
    // JUCE's reader can still turn down a text that passed the check, and then its own message
    // becomes the reason.
    if (root == nullptr && why != nullptr)
        *why = "not XML: " + document.getLastParseError();
    return root;
}
} // namespace PlainXml
