/*
 * Keeps one process-wide set of prompts behind a mutex and hands it out as shared ownership, so a
 * holder's prompts stay alive after setDefault replaces them.
 */
#include "PresetPrompts.h"

#include <mutex>

namespace
{
std::mutex promptsLock;

std::shared_ptr<PresetPrompts>& installed()
{
    static std::shared_ptr<PresetPrompts> p;
    return p;
}
} // namespace

std::shared_ptr<PresetPrompts> PresetPrompts::getDefault()
{
    const std::lock_guard<std::mutex> lock (promptsLock);
    // The headless object is made fresh and not stored, so getInstalled still reports null
    // afterwards.
    if (installed() == nullptr)
        return std::make_shared<HeadlessPresetPrompts>();
    return installed();
}

std::shared_ptr<PresetPrompts> PresetPrompts::getInstalled()
{
    const std::lock_guard<std::mutex> lock (promptsLock);
    return installed();
}

void PresetPrompts::setDefault (std::shared_ptr<PresetPrompts> prompts)
{
    const std::lock_guard<std::mutex> lock (promptsLock);
    installed() = std::move (prompts);
}
