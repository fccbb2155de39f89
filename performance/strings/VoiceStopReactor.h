#pragma once

// The voice-stop reactor is shared with the sampler: one definition in the framework.
#include "../../framework/VoiceStopReactor.h"
