#pragma once

/** Easing functions f (t, b, dv, d): t the elapsed time, b the start value, dv the change and d
    the duration (t and d in one unit); f (0, ...) = b and f (d, ...) = b + dv up to rounding.
    Used by tweens and component transitions. The formulas are the classic Penner curves with
    their usual constants (back overshoot s = 1.70158, elastic period 0.3 d). */
namespace Easing
{
/** The form of every easing function. */
using Function = double (*) (double t, double b, double dv, double d);

double easeLinear (double t, double b, double dv, double d);
/** Overshoots and rings down to b + dv; exactly b at t = 0 and b + dv at t = d. */
double easeOutElastic (double t, double b, double dv, double d);
double easeOutBounce (double t, double b, double dv, double d);
double easeInBounce (double t, double b, double dv, double d);
/** First moves away from b + dv, beyond b. */
double easeInBack (double t, double b, double dv, double d);
/** Passes beyond b + dv before settling. */
double easeOutBack (double t, double b, double dv, double d);

/** The bounce curve of easeOutBounce for u in 0..1 (strict comparisons at the thresholds). */
double bounce (double u);
} // namespace Easing

using Easing::easeInBack;
using Easing::easeInBounce;
using Easing::easeLinear;
using Easing::easeOutBack;
using Easing::easeOutBounce;
using Easing::easeOutElastic;
