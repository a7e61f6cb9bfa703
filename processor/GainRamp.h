#pragma once

/** One shelf's gain ramp: from start at a block's first sample towards target,
    which the next block starts from. Gains in dB. */
struct GainRamp
{
    float target = 0.0f;
    float start = 0.0f;
    double step = 0.0;
};
