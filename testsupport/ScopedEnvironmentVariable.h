#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace gvn::test
{
/** Sets an environment variable (or removes it, for a null value) while it lives, and puts back
    what was there before on destruction: the old value, or no variable when there was none. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, const char* value) : m_name (name)
    {
        if (const char* old = std::getenv (name))
            m_saved = old;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironmentVariable()
    {
        if (m_saved)
            ::setenv (m_name.c_str(), m_saved->c_str(), 1);
        else
            ::unsetenv (m_name.c_str());
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};
} // namespace gvn::test
