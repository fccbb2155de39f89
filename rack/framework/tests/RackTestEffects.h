#pragma once

#include "RackTestHost.h"

#include <atomic>
#include <memory>
#include <vector>

namespace racktest
{
using namespace EffectRack;

/** An effect of any type of the table that scales its input by local parameter 1 and adds local
    parameter 2 as an offset; it counts its resets, prepares and blocks. */
class ProbeEffect : public RackEffect
{
public:
    explicit ProbeEffect (int typeID) : info (*findRackEffectType (typeID)) {}

    const char* getName() const override { return info.displayName; }
    int getTypeID() const override { return info.typeID; }
    bool hasOnOffSwitch() const override { return info.hasOnOffSwitch; }

    void prepare (double rate) override { ++prepares; preparedRate = rate; holding.store (true); }
    void release() override { ++releases; holding.store (false); }
    void reset() override { resets.fetch_add (1); }
    void handleInit() override { ++inits; }

    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override
    {
        blocks.fetch_add (1);
        if (! holding.load())
            unpreparedBlocks.fetch_add (1);   // a real effect would run on freed buffers here
        lastPpq = position.ppqPosition;
        const int first = hasOnOffSwitch() ? 1 : 0;
        const float gain = paramValue (first) * 2.0f;
        const float offset = paramValue (first + 1);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                channels[ch][i] = channels[ch][i] * gain + offset;
        arenaInUse = scratch.bytesInUse();
    }

    const RackEffectTypeInfo& info;
    std::atomic<int> resets { 0 };
    std::atomic<int> blocks { 0 };
    std::atomic<int> unpreparedBlocks { 0 };
    std::atomic<bool> holding { false };   // between prepare and release
    int prepares = 0;
    int releases = 0;
    int inits = 0;
    double preparedRate = 0.0;
    double lastPpq = 0.0;
    size_t arenaInUse = 0;
};

/** The parameter rows of a probe: switch (when the type has one), gain (default 0.5: unity),
    offset (default 0), a three-way choice; named after the type's class ("Boost Gain 1"). */
inline constexpr gvn::params::ParamDecl probeRows[] {
    { "On", gvn::params::ParamKind::toggle, gvn::params::LabelSpec::of ("off|on"), 0.0f, MIDI::none, true, 1, 2, 0 },
    { "Gain", gvn::params::ParamKind::number, gvn::params::LabelSpec::of (""), 0.5f, MIDI::none, true, 1, 2, 0 },
    { "Offset", gvn::params::ParamKind::number, gvn::params::LabelSpec::of (""), 0.0f, MIDI::none, true, 1, 2, 0 },
    { "Mode", gvn::params::ParamKind::choice, gvn::params::LabelSpec::of ("a|b|c"), 0.0f, MIDI::none, true, 1, 2, 0 },
};

inline gvn::params::EffectTypeParams probeTable (const RackEffectTypeInfo& info)
{
    const std::span<const gvn::params::ParamDecl> rows (probeRows);
    return { info.typeID, info.className, info.hasOnOffSwitch ? rows : rows.subspan (1) };
}

/** A host with three probes of every type, registered type by type as the product does. With
    `everyEffectPrepared` false only the chain's effects are prepared, as in the plug-ins. */
struct FullRack
{
    FullRack (double rate = 48000.0, int maxBlock = 512, bool everyEffectPrepared = true)
    {
        host.prepareEveryEffect = everyEffectPrepared;
        for (const auto& info : rackEffectTypes)
            for (int instance = 1; instance <= instancesPerRackEffectType; ++instance)
                probes.push_back (static_cast<ProbeEffect*> (host.addEffect (new ProbeEffect (info.typeID), probeTable (info), instance)));
        host.prepareHost (rate, maxBlock);
    }

    ProbeEffect& probe (int indexInSystem) { return *probes[(size_t) indexInSystem]; }

    RackTestHost host;
    std::vector<ProbeEffect*> probes;   // owned by the chain
};
} // namespace racktest
