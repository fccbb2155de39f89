// Cost of named-method calls: a call on an Object's own handler, a call that walks a chain of
// ancestors like a widget reaching its panel, page, editor and plug-in, and the refresh pass
// that follows a link change.

#include "FrameworkTrace.h"
#include "Object.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
const juce::Identifier counted ("counted");

/** A chain of `depth` Objects, each registering `counted`, plus `extraNames` names on the top. */
struct Chain
{
    std::vector<std::unique_ptr<Object>> objects;
    int hits = 0;

    Chain (int depth, int extraNames)
    {
        for (int i = 0; i < depth; ++i)
        {
            objects.push_back (std::make_unique<Object>());
            objects.back()->getRawFunctor (counted) = [this] (helper::DynamicMethodParamStack&) { ++hits; };

            if (i > 0)
                Object::linkToParent (objects[(size_t) i].get(), objects[(size_t) i - 1].get());
        }

        for (int n = 0; n < extraNames; ++n)
            objects.front()->getRawFunctor (juce::Identifier ("name" + juce::String (n)));
    }

    Object& bottom() { return *objects.back(); }
};

void callThroughChain (benchmark::State& state)
{
    Chain chain ((int) state.range (0), 0);
    int result = 0;
    helper::DynamicMethodParamStack params;
    params.setResult (&result);

    for (auto _ : state)
        chain.bottom().callDynamicMethod (counted, params);

    benchmark::DoNotOptimize (chain.hits);
    state.SetItemsProcessed (state.iterations() * state.range (0));
}
BENCHMARK (callThroughChain)->Arg (1)->Arg (5);

void refreshAfterRelink (benchmark::State& state)
{
    Chain chain (5, (int) state.range (0));
    auto& top = *chain.objects.front();
    auto& next = *chain.objects[1];
    int result = 0;
    helper::DynamicMethodParamStack params;
    params.setResult (&result);

    for (auto _ : state)
    {
        Object::unlinkFromParent (&next, &top);
        Object::linkToParent (&next, &top);
        chain.bottom().callDynamicMethod (counted, params);
    }

    benchmark::DoNotOptimize (chain.hits);
}
BENCHMARK (refreshAfterRelink)->Arg (28)->Arg (500);
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    benchmark::Initialize (&argc, argv);   // answers --help itself
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
