#pragma once

#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"

#include <gtest/gtest.h>

#include <memory>

namespace testhost
{
/** A test suite over the built plug-in: the library is loaded once for the suite, and one
    instance stays open all along, which keeps JUCE alive between the tests' own instances,
    as a host with other plug-ins would. */
class LoadedPluginSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library = VstPluginLibrary::load (SORVEL_PLUGIN_PATH);
        keepAlive = std::make_unique<VstPluginInstance> (library);
    }

    static void TearDownTestSuite()
    {
        keepAlive.reset();
        library.reset();
    }

    static inline std::shared_ptr<VstPluginLibrary> library;
    static inline std::unique_ptr<VstPluginInstance> keepAlive;
};
} // namespace testhost
