/*
 * Translates names to identifiers through a map and identifiers to names through an array, both
 * filled once by the constructor from HPerfNames.
 */
#include "HPerfMapper.h"

#include "HPerfNames.h"

#include <Singleton.h>

namespace
{
juce::String toJuce (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}
} // namespace

HPerfMapper::HPerfMapper()
{
    // Sized first so that each name lands at its own index; past the end, JUCE's set would append
    // and shift the names.
    m_names.resize (HPerf::tableSize);

    // nameOf gives no name for these two, so they are added by hand.
    m_values.set (toJuce (HPerfNames::unknownName), HPerf::unknown());
    m_values.set (toJuce (HPerfNames::emptyName), HPerf::empty());

    for (int v = 0; v < HPerf::tableSize; ++v)
    {
        const auto name = HPerfNames::nameOf (HPerf (v));

        if (name.empty())
            continue;

        m_names.set (v, toJuce (name));
        m_values.set (m_names.getReference (v), HPerf (v));
    }

    // 1008 grid names, 32 specials and the two above make 1042; a duplicate name would lower the
    // count.
    jassert (m_values.size() == HPerfNames::numNamed + 2);
}

HPerfMapper::~HPerfMapper() = default;

const HPerfMapper& HPerfMapper::instance()
{
    return Singleton<const HPerfMapper, false, 100>::getInstance();
}

HPerf HPerfMapper::fromString (const juce::String& name)
{
    const auto& mapper = instance();
    const auto key = name.toLowerCase();

    if (! mapper.m_values.contains (key))
        throw juce::String ("failed to parse HPerf from string ") + name;

    return mapper.m_values[key];
}

const char* HPerfMapper::toString (HPerf value)
{
    static const char emptyText[] = "";

    if (! value.isInTable())
        return emptyText;

    // The pointer stays valid because the array doesn't change after construction.
    return instance().m_names.getReference (value.value).toRawUTF8();
}

int HPerfMapper::numNames() noexcept
{
    return instance().m_values.size();
}
