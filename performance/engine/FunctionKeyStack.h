#pragma once

#include "ParamPackage.h"

#include "../../framework/DlistNode.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The held special-technique key switches in press order. The newest held switch wins; its
    technique number goes to the engine's current parameter package (read at each publication, so
    a renewed package receives later changes) and to the editor's display value. Audio thread
    only; the display value is written with an atomic exchange. */
class FunctionKeyStack
{
public:
    static constexpr int numSlots = 23;   ///< slots 1..22 are used

    /** One switch; slot n has technique number n. */
    struct SpecTechSlot : DlistNode<SpecTechSlot, 0>
    {
        std::int32_t technique = 0;
    };

    FunctionKeyStack (ParamPackage::Ptr& currentPackage, std::atomic<std::int32_t>& displayValue) noexcept;

    FunctionKeyStack (const FunctionKeyStack&) = delete;
    FunctionKeyStack& operator= (const FunctionKeyStack&) = delete;

    /** Slot n (1..22) becomes the newest held switch; then publishes. */
    void press (int n) noexcept;

    /** Slot n is no longer held; then publishes. */
    void release (int n) noexcept;

    /** Nothing is held; technique and display become 0. */
    void clear() noexcept;

    /** The technique of the newest held slot, 0 when none is held. */
    std::int32_t current() const noexcept;

private:
    void publish() noexcept;

    DlistNode<SpecTechSlot, 0> held { false };
    std::array<SpecTechSlot, numSlots> slots;
    ParamPackage::Ptr& package;
    std::atomic<std::int32_t>& display;
};
