# The DLL against the Linux library (same output for the same input and settings), and its
# editor in a window of a host of ours, under wine.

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
         COMMAND ${SORVEL_WINE_GATE} ${SORVEL_SYSTEM_PYTHON} ${_tests}/parity/compare_renders.py
                 --linux-renderer ${SORVEL_LINUX_PARITY_RENDERER}
                 --windows-renderer $<TARGET_FILE:SorvelParityRender>
                 --wine-run ${_run}
                 --work-dir ${CMAKE_BINARY_DIR}/test-artefacts/parity)
set_tests_properties(OutputParityWithLinux PROPERTIES TIMEOUT 900)
sorvel_wine_test_properties(OutputParityWithLinux)

# --- The editor in a host window ------------------------------------------------------------
# A Win32 host window of ours takes the editor; the screenshot is taken from the Linux side,
# on the X server that wine-run.sh started for the host (the host reports its display).
add_executable(EditorWindowHost ${CMAKE_CURRENT_LIST_DIR}/EditorWindowHost.cpp)
target_link_libraries(EditorWindowHost PRIVATE sorvel_testhost)
target_compile_options(EditorWindowHost PRIVATE ${SORVEL_WARNINGS})
target_compile_definitions(EditorWindowHost PRIVATE SORVEL_PLUGIN_PATH="${SORVEL_WINDOWS_PLUGIN_PATH}")
target_link_options(EditorWindowHost PRIVATE -static -static-libgcc -static-libstdc++)
add_dependencies(EditorWindowHost Sorvel_VST)

# Once on the X server as wine-run.sh starts it, and once on a server without GL, where
# Windows under wine can make no DXGI factory: the editor must open and paint there too.
foreach(_variant "EditorWindowUnderWine;editor-window-wine;0" "EditorWindowWithoutDxgi;editor-window-no-dxgi;1")
    list(GET _variant 0 _name)
    list(GET _variant 1 _shot)
    list(GET _variant 2 _no_glx)
    add_test(NAME ${_name}
             COMMAND ${SORVEL_WINE_GATE} ${SORVEL_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/editor_screenshot.py
                     --wine-run ${_run}
                     --host $<TARGET_FILE:EditorWindowHost>
                     --picture ${CMAKE_SOURCE_DIR}/resources/background.png
                     --screenshot ${CMAKE_BINARY_DIR}/test-artefacts/${_shot}.png)
    set_tests_properties(${_name} PROPERTIES TIMEOUT 300)
    sorvel_wine_test_properties(${_name} SORVEL_XVFB_NO_GLX=${_no_glx})
endforeach()
