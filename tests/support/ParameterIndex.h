#pragma once

/** The plug-in's parameter indices as a host numbers them. */
namespace sorveltest
{
enum Parameter
{
    tilt = 0,
    bypass,
    linPhase,
    trim,
    low,
    high,
    lowFreq,
    highFreq
};
} // namespace sorveltest
