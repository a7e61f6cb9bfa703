# The 64-bit DLL against the Linux library (same output for the same input and settings),
# and its editor in a window of a host of ours, under wine.

# --- Output parity -------------------------------------------------------------------------
# One renderer source for both platforms (tests/parity); the Linux one comes from the Linux
# build tree.
set(SORVEL_LINUX_PARITY_RENDERER "${CMAKE_SOURCE_DIR}/build/tests/parity/SorvelParityRender"
    CACHE FILEPATH "SorvelParityRender from the Linux build, to compare the DLL's output with")

add_executable(SorvelParityRender ${_tests}/parity/ParityRender.cpp)
target_link_libraries(SorvelParityRender PRIVATE sorvel_testhost)
target_include_directories(SorvelParityRender PRIVATE ${_tests}/support ${_tests}/sound)
target_compile_options(SorvelParityRender PRIVATE ${SORVEL_WARNINGS})
target_compile_definitions(SorvelParityRender PRIVATE SORVEL_PLUGIN_PATH="${SORVEL_WINDOWS_PLUGIN_PATH}")
target_link_options(SorvelParityRender PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(SorvelParityRender Sorvel_VST)

add_test(NAME OutputParityWithLinux
         COMMAND ${SORVEL_SYSTEM_PYTHON} ${_tests}/parity/compare_renders.py
                 --linux-renderer ${SORVEL_LINUX_PARITY_RENDERER}
                 --windows-renderer $<TARGET_FILE:SorvelParityRender>
                 --wine-run ${_run}
                 --work-dir ${CMAKE_BINARY_DIR}/test-artefacts/parity)
set_tests_properties(OutputParityWithLinux PROPERTIES
    FIXTURES_REQUIRED wine RESOURCE_LOCK wine TIMEOUT 900
    ENVIRONMENT "WINEPREFIX=${SORVEL_WINE_PREFIX}")
