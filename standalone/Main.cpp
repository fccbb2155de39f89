// The entry of GorvanthApp.
#include "StandaloneApplication.h"

// runStandaloneApplication calls this and owns the new object, so nothing here deletes it.
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneAudioProcessorWarpper();
}

int main (int argc, char* argv[])
{
    return runStandaloneApplication (argc, (const char**) argv, &juce_CreateApplication);
}
