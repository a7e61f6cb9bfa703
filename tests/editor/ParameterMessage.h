#pragma once

#include <ostream>

namespace editortest
{
/** One call that JUCE's VST 2 wrapper would pass on to the host. */
struct ParameterMessage
{
    enum Kind
    {
        automate,      // audioMasterAutomate
        beginEdit,     // audioMasterBeginEdit
        endEdit        // audioMasterEndEdit
    };

    Kind kind;
    int index;
    float value;

    bool operator== (const ParameterMessage& other) const
    {
        return kind == other.kind && index == other.index && value == other.value;
    }
};

inline std::ostream& operator<< (std::ostream& os, const ParameterMessage& m)
{
    static const char* const names[] = { "automate", "beginEdit", "endEdit" };
    return os << names[m.kind] << "(" << m.index << ", " << m.value << ")";
}
} // namespace editortest
