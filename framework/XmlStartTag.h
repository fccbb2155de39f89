#pragma once

// For the checks that run before JUCE's XML reader sees outside text (nesting depth, which it
// descends one call per level).

#include <juce_core/juce_core.h>

/** Steps `p`, just past a start tag's "<", to the tag's closing ">" (or to the end of the text
    when the tag is unterminated), stepping over quoted attribute values. Returns whether the tag
    closes itself ("<x/>"), so neither opens nor closes a level. */
inline bool skipToEndOfStartTag (juce::CharPointer_UTF8& p) noexcept
{
    juce::juce_wchar quote = 0, previous = 0;
    while (! p.isEmpty() && (quote != 0 || *p != '>'))
    {
        const auto c = *p;
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        previous = c;
        ++p;
    }
    return previous == '/';
}
