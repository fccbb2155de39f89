#pragma once

#include "AudioPlugin.h"

namespace gvn::test
{
/** Calls a plug-in's named method as the editor does: the arguments by address in slots 0.., the
    result read back from its slot (value-initialised when nobody answers). */
template <typename R, typename... Args>
R call (AudioPlugin& p, const char* name, Args... args)
{
    R result {};
    helper::DynamicMethodParamStack stack;
    int k = 0;
    (stack.setArg (k++, &args), ...);
    stack.setResult (&result);
    p.callDynamicMethod (juce::Identifier (name), stack);
    return result;
}
} // namespace gvn::test
