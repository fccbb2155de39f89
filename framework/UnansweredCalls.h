#pragma once

#include <juce_core/juce_core.h>

/** What happens to a named call that reaches no handler (neither the Object called nor one of
    its ancestors registered the name; Object::callDynamicMethod then runs nothing).

    The reporter is told the name. Debug builds start with one that writes a warning line to
    standard error ("warning: the named call "NAME" reached no handler"): usually a misspelt name,
    or a call made before its handler's Object was linked. Release builds start with none.
    Notifications that may have no listener (the editor's broadcasts) are not reported. */
namespace UnansweredCalls
{
using Reporter = void (*) (const juce::Identifier& name);

/** Installs `reporter` (null: none) and returns the one before. */
Reporter setReporter (Reporter reporter) noexcept;

/** Calls the installed reporter, if any, with `name`. */
void report (const juce::Identifier& name);
} // namespace UnansweredCalls
