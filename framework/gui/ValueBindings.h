#pragma once

#include <functional>

/** The sending half of a control's binding: its owner fills these in (bound to a parameter's
    setter and its gesture calls) and the control only calls them. One gesture is one
    `m_beginFun`, any number of `m_sendFun`, one `m_endFun`. The defaults do nothing, so a
    control works before it is bound; owners never assign an empty function. */
template <typename T>
class ValueSender
{
public:
    std::function<void (T)> m_sendFun = [] (T) {};
    std::function<void()> m_beginFun = [] {};
    std::function<void()> m_endFun = [] {};
};

/** The asking half: the value the control should show now, and the value a double click
    restores. Both return 0 until bound. */
template <typename T>
class ValueRequest
{
public:
    std::function<T()> m_requestFun = [] { return T(); };
    std::function<T()> m_defaultFun = [] { return T(); };
};
