/*
 * Loads a VST 2 plug-in library and finds its entry point, over a platform layer of three
 * functions (open, look up, close) that map to LoadLibraryW, GetProcAddress and FreeLibrary on
 * Windows and to dlopen, dlsym and dlclose elsewhere. load opens the file, tries VSTPluginMain and
 * then main, and hands the handle to an object owned through a shared_ptr. The destructor closes
 * the handle, so the library stays mapped while any copy of that pointer lives. symbol and
 * callEntryPoint both work through the stored handle and entry pointer.
 */
#include "VstPluginLibrary.h"

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <stdexcept>
#include <utility>

namespace testhost
{
namespace
{
#if defined(_WIN32)
std::wstring widened (const std::string& utf8)
{
    // With -1 as the source length, the count includes the terminating null, so an empty string
    // gives 1. A result of 0 means the conversion failed.
    const int length = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    // At least one element, so the resize below cannot underflow. After a failed conversion the
    // result is then an empty string.
    std::wstring wide (static_cast<std::size_t> (length > 0 ? length : 1), L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    // Drops the null that the conversion wrote, since std::wstring keeps its own terminator.
    wide.resize (wide.size() - 1);
    return wide;
}

void* openLibrary (const std::string& path, std::string& error)
{
    // Loads through the wide-character call, so UTF-8 paths with non-ASCII characters reach the
    // file system intact.
    if (HMODULE module = LoadLibraryW (widened (path).c_str()))
        return reinterpret_cast<void*> (module);

    // Only the numeric code from GetLastError; load adds the path in front of it.
    error = "error " + std::to_string (GetLastError());
    return nullptr;
}

void* findSymbol (void* handle, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
}

void closeLibrary (void* handle)
{
    FreeLibrary (static_cast<HMODULE> (handle));
}
#else
void* openLibrary (const std::string& path, std::string& error)
{
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies fails
    // here rather than at its first call. RTLD_LOCAL keeps its symbols out of the lookups of
    // libraries loaded later.
    if (void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return handle;

    const char* message = dlerror();
    error = message != nullptr ? message : "unknown error";
    return nullptr;
}

void* findSymbol (void* handle, const char* name)
{
    // Clears any pending error, so a later dlerror reports only this lookup.
    dlerror();
    return dlsym (handle, name);
}

void closeLibrary (void* handle)
{
    dlclose (handle);
}
#endif
} // namespace

std::shared_ptr<VstPluginLibrary> VstPluginLibrary::load (const std::string& path)
{
    std::string error;
    void* handle = openLibrary (path, error);

    if (handle == nullptr)
        throw std::runtime_error ("cannot load " + path + ": " + error);

    // VSTPluginMain is tried first; main is the older export name.
    for (const char* name : { "VSTPluginMain", "main" })
    {
        if (void* symbol = findSymbol (handle, name))
        {
            auto entry = reinterpret_cast<EntryPoint> (symbol);
            // Plain new, because the constructor is private and make_shared could not reach it.
            return std::shared_ptr<VstPluginLibrary> (new VstPluginLibrary (path, handle, entry, name));
        }
    }

    // Without an entry point no object owns the handle, so it is closed here before the throw.
    closeLibrary (handle);
    throw std::runtime_error (path + " exports no VST 2 entry point (VSTPluginMain or main)");
}

VstPluginLibrary::VstPluginLibrary (std::string path, void* handle, EntryPoint entry, std::string name)
    : filePath (std::move (path)), libraryHandle (handle), entryPoint (entry), entryName (std::move (name))
{
}

VstPluginLibrary::~VstPluginLibrary()
{
    // Runs only when the last shared_ptr to this object goes away.
    closeLibrary (libraryHandle);
}

void* VstPluginLibrary::symbol (const char* name) const
{
    return findSymbol (libraryHandle, name);
}

Vst2::AEffect* VstPluginLibrary::callEntryPoint (Vst2::audioMasterCallback hostCallback) const
{
    return entryPoint (hostCallback);
}

} // namespace testhost
