// Prints, at exit, the order in which the shutdown chain destroys singletons of several
// priorities, and the counted shared-singleton lines; the test compares standard error with a
// golden list.

#include "ObjectPool.h"
#include "SharedSingleton.h"
#include "Singleton.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void say (const char* text)
{
    std::fprintf (stderr, "%s\n", text);
    std::fflush (stderr);
}

template <int id>
struct Loud
{
    Loud() { std::fprintf (stderr, "create %d\n", id); }
    ~Loud() { std::fprintf (stderr, "destroy %d\n", id); std::fflush (stderr); }
};

struct PoolProbe
{
    ~PoolProbe()
    {
        // Pools die last: a pooled item is still usable while every lower priority goes.
        auto& pool = ObjectPool<double, true, 16>::getInstance();
        pool.release (pool.allocate());
        say ("pool still alive at priority 50000");
    }
};

// A static object destroyed by the C++ runtime after main, before the chain's final pass.
struct StaticObject
{
    ~StaticObject() { say ("static object destroyed"); }
};
} // namespace

struct GVNSamplePatch
{
    GVNSamplePatch() { say ("sample patch built"); }
    virtual ~GVNSamplePatch() { say ("sample patch gone"); }
};

namespace prefDetails
{
struct PrefInfoCollector
{
};
} // namespace prefDetails

struct PluginInstance : SharedSingleton<GVNSamplePatch>::User, SharedSingleton<prefDetails::PrefInfoCollector>::User
{
};

int main()
{
    // Creation order: 1 (priority 100), 2 (50000), 3 (100), 4 (-100000), 5 (2147483646), 6 (30000).
    Singleton<Loud<1>, true, 100>::getInstance();
    Singleton<Loud<2>, true, 50000>::getInstance();
    Singleton<Loud<3>, true, 100>::getInstance();
    Singleton<Loud<4>, true, -100000>::getInstance();
    Singleton<Loud<5>, true, 2147483646>::getInstance();
    Singleton<Loud<6> const, true, 30000>::getInstance();
    Singleton<PoolProbe, true, 50000>::getInstance();
    static StaticObject lateStatic;

    {
        PluginInstance first;
        {
            PluginInstance second; // overlaps the first: no new object
        }
    }

    PluginInstance again; // after a full release: a fresh object
    (void) again;

    say ("main returns");
    return EXIT_SUCCESS;
}
