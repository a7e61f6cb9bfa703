// What the built library shows the dynamic linker: the VST 2 entry point under its two
// names and nothing else, so that two copies of the plug-in (or another library built
// from the same templates) in one host never bind to each other's code or data; and,
// with nothing of ours pinning it, the library leaves the process when the host unloads it.
// This binary loads the library on its own, so no other suite keeps it in memory.

#include "VstPluginInstance.h"
#include "VstPluginLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
/** The names of the symbols a shared library defines in its dynamic symbol table. */
std::set<std::string> definedDynamicSymbols (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    if (bytes.size() < sizeof (Elf64_Ehdr))
        throw std::runtime_error ("not an ELF file");

    Elf64_Ehdr header;
    std::memcpy (&header, bytes.data(), sizeof header);

    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error ("not a 64-bit ELF file");

    const auto section = [&] (std::size_t index) {
        Elf64_Shdr s;
        std::memcpy (&s, bytes.data() + header.e_shoff + index * header.e_shentsize, sizeof s);
        return s;
    };

    std::set<std::string> names;

    for (std::size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto symbols = section (i);

        if (symbols.sh_type != SHT_DYNSYM)
            continue;

        const auto strings = section (symbols.sh_link);

        for (std::size_t offset = 0; offset + sizeof (Elf64_Sym) <= symbols.sh_size; offset += sizeof (Elf64_Sym))
        {
            Elf64_Sym symbol;
            std::memcpy (&symbol, bytes.data() + symbols.sh_offset + offset, sizeof symbol);

            if (symbol.st_shndx != SHN_UNDEF && symbol.st_name != 0)
                names.insert (bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }

    return names;
}

bool isLoaded (const std::string& path)
{
    void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    dlclose (handle);
    return true;
}

TEST (SorvelExports, TheDynamicSymbolTableHoldsTheTwoEntryPointsOnly)
{
    EXPECT_EQ (definedDynamicSymbols (SORVEL_PLUGIN_PATH), (std::set<std::string> { "VSTPluginMain", "main" }));
}

TEST (SorvelExports, DlsymFindsTheEntryPointsAndNothingOfOurs)
{
    void* handle = dlopen (SORVEL_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();

    EXPECT_NE (dlsym (handle, "VSTPluginMain"), nullptr);
    EXPECT_NE (dlsym (handle, "main"), nullptr);

    // Our platform layer, the embedded picture, the processor and the editor, and a
    // standard-library instantiation that used to be a GNU unique symbol.
    for (const char* name : { "_ZN6sorvel8platform14NamedSemaphore4waitEv",
                              "_ZN6sorvel8platform18hostExecutablePathB5cxx11Ev",
                              "_ZN16SorvelBinaryData14background_pngE",
                              "_ZN16SorvelBinaryData16getNamedResourceEPKcRi",
                              "_ZN20SorvelAudioProcessor12processBlockERN4juce11AudioBufferIfEERNS0_10MidiBufferE",
                              "_Z18createPluginFilterv",
                              "_ZSt19piecewise_construct" })
        EXPECT_EQ (dlsym (handle, name), nullptr) << name;

    dlclose (handle);
}

TEST (SorvelExports, TheLibraryLeavesTheProcessWhenUnloadedAndLoadsAgain)
{
    ASSERT_FALSE (isLoaded (SORVEL_PLUGIN_PATH));

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        {
            testhost::VstPluginInstance instance (SORVEL_PLUGIN_PATH);
            instance.open();
            instance.startProcessing (48000.0, 256);

            std::vector<std::vector<float>> channels (2, std::vector<float> (256, 0.25f));
            instance.processInPlace (channels);
            EXPECT_EQ (instance.getEffectName(), "Sorvel");
            ASSERT_TRUE (isLoaded (SORVEL_PLUGIN_PATH));
        }

        // The last instance held the last reference: the library was closed with it.
        EXPECT_FALSE (isLoaded (SORVEL_PLUGIN_PATH));
    }
}
} // namespace
