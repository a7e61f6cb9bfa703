# The Windows DLL: its name, its exports by ordinal, its version resource, and a link that
# leaves it depending on system DLLs only.

# Hosts look for "Sorvel.dll".
set_target_properties(Sorvel_VST PROPERTIES PREFIX "" OUTPUT_NAME "Sorvel" SUFFIX ".dll")

# VSTPluginMain at ordinal 1, main at ordinal 2: the same function under both names.
target_sources(Sorvel_VST PRIVATE ${CMAKE_SOURCE_DIR}/platform/windows/Sorvel.def)

# The version resource. JUCE adds its generated resource script to apps only.
_juce_add_resources_rc(Sorvel Sorvel_VST)

# FFTW, libpng and libjpeg from our prefix, zlib from Debian's MinGW package, all static;
# -static also keeps the -lz that JUCE's module asks for from reaching for a zlib DLL.
pkg_check_modules(SORVEL_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
target_link_libraries(Sorvel PRIVATE PkgConfig::SORVEL_IMAGE_LIBS)
target_link_options(Sorvel_VST PRIVATE -static -static-libgcc -static-libstdc++)

# The DLL's DWARF goes into a side file, with the toolchain's objcopy
# (${SORVEL_MINGW_TRIPLE}-objcopy, which CMake finds from the compiler's name).
sorvel_move_debug_info_aside(Sorvel VST "${CMAKE_OBJCOPY}")

set(SORVEL_PLUGIN_PATH "$<TARGET_FILE:Sorvel_VST>")

if(SORVEL_BUILD_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/windows/CMakeLists.txt)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
