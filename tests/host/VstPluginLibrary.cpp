#include "VstPluginLibrary.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace testhost
{

std::shared_ptr<VstPluginLibrary> VstPluginLibrary::load (const std::string& path)
{
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        const char* error = dlerror();
        throw std::runtime_error ("cannot load " + path + ": " + (error != nullptr ? error : "unknown error"));
    }

    for (const char* name : { "VSTPluginMain", "main" })
    {
        dlerror();

        if (void* symbol = dlsym (handle, name))
        {
            auto entry = reinterpret_cast<EntryPoint> (symbol);
            return std::shared_ptr<VstPluginLibrary> (new VstPluginLibrary (path, handle, entry, name));
        }
    }

    dlclose (handle);
    throw std::runtime_error (path + " exports no VST 2 entry point (VSTPluginMain or main)");
}

VstPluginLibrary::VstPluginLibrary (std::string path, void* handle, EntryPoint entry, std::string name)
    : filePath (std::move (path)), libraryHandle (handle), entryPoint (entry), entryName (std::move (name))
{
}

VstPluginLibrary::~VstPluginLibrary()
{
    dlclose (libraryHandle);
}

Vst2::AEffect* VstPluginLibrary::callEntryPoint (Vst2::audioMasterCallback hostCallback) const
{
    return entryPoint (hostCallback);
}

} // namespace testhost
