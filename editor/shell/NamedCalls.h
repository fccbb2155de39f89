#pragma once

#include "Object.h"

#include <initializer_list>
#include <tuple>

/** Named-method calls made by the editor's pages: the arguments are copied and passed by address
    in slots 0.., the result storage starts as `prepared` (what the caller gets when nobody
    answers) and is read back through slot 15 (a callee may point it elsewhere). */
namespace NamedCalls
{
template <typename R, typename... Args>
R ask (Object& on, const juce::Identifier& name, R prepared, Args... args)
{
    R result = prepared;
    std::tuple<Args...> values { args... };
    helper::DynamicMethodParamStack stack;
    std::apply ([&stack] (auto&... v)
    {
        int slot = 0;
        (stack.setArg (slot++, &v), ...);
    }, values);
    stack.setResult (&result);
    on.callDynamicMethod (name, stack);
    return *static_cast<R*> (stack[helper::DynamicMethodParamStack::resultSlot]);
}

template <typename... Args>
void call (Object& on, const juce::Identifier& name, Args... args)
{
    ask<int> (on, name, 0, args...);
}
/** A call whose arguments are the caller's own storage (the callee writes into it). */
inline void callOnto (Object& on, const juce::Identifier& name, std::initializer_list<void*> slots)
{
    int scratch = 0;
    helper::DynamicMethodParamStack stack;
    int slot = 0;
    for (auto* p : slots)
        stack.setArg (slot++, p);
    stack.setResult (&scratch);
    on.callDynamicMethod (name, stack);
}
} // namespace NamedCalls
