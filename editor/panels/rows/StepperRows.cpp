// The Stepper panel's control rows (see PanelTable.h). Empty until the panel is built: the factory
// then refuses the type, and the generator draws the background from the layout tables alone.
#include "PanelTable.h"

namespace gvn::panels
{
extern const PanelTable stepperPanel;
const PanelTable stepperPanel { 123493, "Stepper", "StepperEffectGlut", "/effect_bg_Stepper.png", 316, {} };
} // namespace gvn::panels
