#pragma once

#include <memory>
#include <string>

#include "Vst2.h"

namespace testhost
{

// A VST 2 plug-in library loaded with dlopen (LoadLibraryW on Windows). One library can host several
// instances: each call of the entry point makes a new one. Instances keep the
// library alive through shared ownership; it is unloaded with the last of them.
class VstPluginLibrary
{
public:
    // Throws std::runtime_error if the file cannot be loaded or exports neither
    // VSTPluginMain nor main.
    static std::shared_ptr<VstPluginLibrary> load (const std::string& path);

    ~VstPluginLibrary();

    VstPluginLibrary (const VstPluginLibrary&) = delete;
    VstPluginLibrary& operator= (const VstPluginLibrary&) = delete;

    // Calls the plug-in's entry point; the plug-in's answer, null included.
    Vst2::AEffect* callEntryPoint (Vst2::audioMasterCallback hostCallback) const;

    const std::string& path() const noexcept { return filePath; }

    // "VSTPluginMain", or "main" for libraries that export only the old name.
    const std::string& entryPointName() const noexcept { return entryName; }

    void* handle() const noexcept { return libraryHandle; }

    // The address the library gives for an exported name; null when it exports no such name.
    void* symbol (const char* name) const;

private:
    using EntryPoint = Vst2::AEffect* (*) (Vst2::audioMasterCallback);

    VstPluginLibrary (std::string path, void* handle, EntryPoint entry, std::string entryName);

    std::string filePath;
    void* libraryHandle;
    EntryPoint entryPoint;
    std::string entryName;
};

} // namespace testhost
