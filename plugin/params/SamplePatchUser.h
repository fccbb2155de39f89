#pragma once

#include "GVNSamplePatch.h"
#include "SharedSingleton.h"

namespace gvn::params
{
/** The plug-in's share of the process-wide sample library. The plug-in class derives from it
    before its other parts, so the patch exists while anything of the plug-in can reach it.

    The first user in the process creates an empty GVNSamplePatch and writes nothing; later users
    only count themselves. The last user deletes the patch (its destructor stops the loader
    thread) and writes "CountedSingleton delete:14GVNSamplePatch"; a user created after that
    creates a fresh patch and writes "CountedSingleton create:14GVNSamplePatch". Construction may
    wait on the process-wide mutex while another thread creates or deletes the patch; neither end
    may run on the audio thread. */
using GVNSamplePatchUser = SharedSingleton<GVNSamplePatch, true>::User;
} // namespace gvn::params
