#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The XML the system reads from outside (settings files, sample catalogues), read only when it
    is plain, well-formed XML that JUCE's reader parses in one pass.

    JUCE's reader spins for ever on some damaged texts (a processing instruction inside an element
    followed by text), descends one call per nested element and takes repeated attributes. So a
    text is first checked, in one pass and without recursion, against this grammar:
    - an optional leading XML declaration ("<?xml ... ?>"), white space and comments;
    - one root element; nothing but white space and comments after it;
    - elements with ASCII names, attributes separated by white space, each named once in its
      element (names compared without regard to case), values quoted with " or ';
    - content of text, comments, CDATA sections and elements, end tags naming their element;
    - entity references only of the five predefined entities and of characters (decimal or hex,
      a valid character other than 0);
    - nesting at most maxDepth levels.
    Anything else (processing instructions, document type declarations, a stray "<" or "&",
    unterminated constructs) is refused with a reason. */
namespace PlainXml
{
/** True when the text keeps to the grammar above; otherwise `why` (when given) says why not. */
bool check (const juce::String& text, int maxDepth, juce::String* why = nullptr);

/** The document's root element when the text passes check() and JUCE's reader takes it; null
    otherwise (`why`, when given, says why). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& text, int maxDepth, juce::String* why = nullptr);
} // namespace PlainXml
