# What both Windows targets share: where their libraries are, and how CMake finds them.

if(NOT SORVEL_WINDOWS_DEPS)
    if(DEFINED ENV{SORVEL_WINDOWS_DEPS})
        set(SORVEL_WINDOWS_DEPS "$ENV{SORVEL_WINDOWS_DEPS}")
    else()
        set(SORVEL_WINDOWS_DEPS "$ENV{HOME}/.cache/sorvel/windows-deps")
    endif()
endif()
set(SORVEL_WINDOWS_PREFIX "${SORVEL_WINDOWS_DEPS}/${SORVEL_MINGW_TRIPLE}")

# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SORVEL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "${SORVEL_WINDOWS_PREFIX}" "/usr/${SORVEL_MINGW_TRIPLE}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the target's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${SORVEL_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${SORVEL_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
