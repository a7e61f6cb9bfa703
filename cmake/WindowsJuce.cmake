# JUCE for the Windows cross-builds: Debian's CMake helpers, the host's juceaide, and a copy
# of Debian's module sources in the build tree with the changes MinGW needs. The installed
# modules stay as they are. Debian's package configuration is not used: it calls itself
# 64-bit and refuses the i686 toolchain.

set(JUCE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE CMake helpers")
set(SORVEL_JUCE_MODULES_SOURCE "/usr/share/juce/modules" CACHE PATH "Debian's JUCE module sources")
set(SORVEL_JUCEAIDE "/usr/lib/x86_64-linux-gnu/juce/juceaide" CACHE FILEPATH "The build machine's juceaide")

foreach(required "${JUCE_DIR}/JUCEModuleSupport.cmake" "${SORVEL_JUCE_MODULES_SOURCE}/juce_core" "${SORVEL_JUCEAIDE}")
    if(NOT EXISTS "${required}")
        message(FATAL_ERROR "JUCE 7.0.5 from Debian is needed (juce-modules-source): ${required} is missing")
    endif()
endforeach()

set(_juce_modules
    juce_analytics juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_plugin_client
    juce_audio_processors juce_audio_utils juce_core juce_cryptography juce_data_structures juce_dsp
    juce_events juce_graphics juce_gui_basics juce_gui_extra)

set(_copy "${CMAKE_BINARY_DIR}/juce-modules")
set(_stamp "${_copy}/.sorvel-patched")

# The copy is made anew whenever the installed modules or the changes below differ from
# those it was made from: the key is a digest of every module file's name and contents,
# and of this file.
set(_juce_listing "")
foreach(module IN LISTS _juce_modules)
    file(GLOB_RECURSE _module_files LIST_DIRECTORIES false RELATIVE "${SORVEL_JUCE_MODULES_SOURCE}"
         "${SORVEL_JUCE_MODULES_SOURCE}/${module}/*")
    list(SORT _module_files)
    foreach(_file IN LISTS _module_files)
        file(SHA256 "${SORVEL_JUCE_MODULES_SOURCE}/${_file}" _digest)
        string(APPEND _juce_listing "${_file} ${_digest}\n")
    endforeach()
endforeach()
file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" _recipe_digest)
string(SHA256 _copy_key "${_juce_listing}recipe ${_recipe_digest}\n")

# An upgrade of the package reaches a build that only runs "cmake --build": the package's
# file list changes with every install, and the build then configures again.
set(SORVEL_JUCE_PACKAGE_FILE_LIST "/var/lib/dpkg/info/juce-modules-source.md5sums" CACHE FILEPATH
    "The file list of the package that installs the JUCE module sources")
if(EXISTS "${SORVEL_JUCE_PACKAGE_FILE_LIST}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${SORVEL_JUCE_PACKAGE_FILE_LIST}")
endif()

set(_stamped_key "")
if(EXISTS "${_stamp}")
    file(READ "${_stamp}" _stamped_key)
    string(STRIP "${_stamped_key}" _stamped_key)
endif()

if(NOT _stamped_key STREQUAL _copy_key)
    message(STATUS "JUCE modules: copying and patching ${SORVEL_JUCE_MODULES_SOURCE}")
    file(REMOVE_RECURSE "${_copy}")

    foreach(module IN LISTS _juce_modules)
        file(COPY "${SORVEL_JUCE_MODULES_SOURCE}/${module}" DESTINATION "${_copy}")
    endforeach()

    # file(COPY) keeps the package's file times, older than the objects built from the
    # previous copy: the build would keep most of those. Every file of a new copy carries
    # the time it was made, so that everything built from JUCE is compiled again.
    file(GLOB_RECURSE _copied_files LIST_DIRECTORIES false "${_copy}/*")
    file(TOUCH_NOCREATE ${_copied_files})

    # Replaces one text in a module file, and insists that it was there.
    function(_sorvel_patch_juce file from to)
        file(READ "${_copy}/${file}" text)
        string(FIND "${text}" "${from}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "JUCE source differs from 7.0.5: ${file} lacks the text to change")
        endif()
        string(REPLACE "${from}" "${to}" text "${text}")
        file(WRITE "${_copy}/${file}" "${text}")
    endfunction()

    # 32-bit MinGW: JUCE's own COM UUID lookup does not compile; MinGW's __uuidof does the
    # job there as it does for 64 bits.
    _sorvel_patch_juce(juce_core/native/juce_win32_ComSmartPtr.h
        "#if (JUCE_MINGW && JUCE_32BIT) || (! defined (_MSC_VER) && ! defined (__uuidof))"
        "#if ! defined (_MSC_VER) && ! defined (__uuidof)")

    # libjpeg's jconfig.h leaves "boolean" to windows.h's rpcndr.h when that came first, so
    # the type is global rather than in the namespace JUCE wraps the library in.
    _sorvel_patch_juce(juce_graphics/image_formats/juce_JPEGLoader.cpp
        "    #include <jpeglib.h>\n#endif\n}"
        "    #include <jpeglib.h>\n   #if defined (__RPCNDR_H__)\n    using ::boolean;\n   #endif\n#endif\n}")

    # Where the system makes no DXGI factory (no graphics driver, a session without GPU), the
    # window layer would call through the null factory when the first window opens and
    # take the host down. Without a factory there are no adapters to enumerate.
    _sorvel_patch_juce(juce_gui_basics/native/juce_win32_Windowing.cpp
        "        CreateDXGIFactory (__uuidof (IDXGIFactory), (void**)factory.resetAndGetPointerAddress());\n        JUCE_END_IGNORE_WARNINGS_GCC_LIKE\n\n        UINT i = 0;\n        ComSmartPtr<IDXGIAdapter> adapter;\n\n        while (factory->EnumAdapters"
        "        const auto factoryResult = CreateDXGIFactory (__uuidof (IDXGIFactory), (void**)factory.resetAndGetPointerAddress());\n        JUCE_END_IGNORE_WARNINGS_GCC_LIKE\n\n        UINT i = 0;\n        ComSmartPtr<IDXGIAdapter> adapter;\n\n        while (SUCCEEDED (factoryResult) && factory != nullptr\n               && factory->EnumAdapters")

    file(WRITE "${_stamp}" "${_copy_key}\n")
endif()

if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${SORVEL_JUCEAIDE}")
endif()

set(JUCE_MODULES_DIR "${_copy}" CACHE INTERNAL "The path to JUCE modules")

include("${JUCE_DIR}/JUCEModuleSupport.cmake")
include("${JUCE_DIR}/JUCEUtils.cmake")

foreach(module IN LISTS _juce_modules)
    juce_add_module("${_copy}/${module}" ALIAS_NAMESPACE juce)
endforeach()
