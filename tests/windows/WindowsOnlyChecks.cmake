# What only the Windows DLL has, checked under wine: exports by ordinal, the version
# resource read through the system's API, the shared locks as named mutexes between
# processes (a holder killed while holding included), a lock name taken by another kind of
# object, semaphores under the names a build with semaphore locks uses, a close off the
# message thread during a design, and the host rule for executables in a "WaveLab" folder.

sorvel_add_wine_test(WindowsDllTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowsDllTest.cpp
    LIBS sorvel_testhost sorvel_platform version
    TIMEOUT 300)

# Starts itself again as a second process that holds a lock.
sorvel_add_wine_test(WindowsLocksTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowsLocksTest.cpp
    LIBS sorvel_testhost sorvel_platform shell32
    TIMEOUT 300)

# A program of its own: it must be the first in its session to use the lock's name.
sorvel_add_wine_test(WindowsSquattedLockTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowsSquattedLockTest.cpp
    LIBS sorvel_testhost
    TIMEOUT 300)

# A program of its own: the semaphores must be in the session before the plug-in loads.
sorvel_add_wine_test(WindowsOtherBuildSemaphoresTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowsOtherBuildSemaphoresTest.cpp
    LIBS sorvel_testhost
    TIMEOUT 300)

# The processor itself from the shared code, with JUCE's message thread in this program.
sorvel_add_wine_test(WindowsCloseDuringDesignTest
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/WindowsCloseDuringDesignTest.cpp
    LIBS Sorvel
    TIMEOUT 300)

# Copies run from a folder whose name holds "WaveLab", where the host rule makes every
# design run at once on the thread that asks for it. The copies of the normal runs' own
# binaries are the negative case.
set(_wavelab_dir ${CMAKE_CURRENT_BINARY_DIR}/WaveLab)

foreach(_program SoundHostTest WindowsDllTest)
    add_custom_command(TARGET ${_program} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_wavelab_dir}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${_program}> ${_wavelab_dir}/)
endforeach()

# The Wavelab* tests skip outside such a folder: a skip, or a filter that finds nothing,
# must not pass here.
add_test(NAME SoundHostTestUnderWaveLabRule
         COMMAND ${SORVEL_WINE_GATE} ${_run} ${_wavelab_dir}/SoundHostTest.exe --gtest_filter=*Wavelab*)
set_tests_properties(SoundHostTestUnderWaveLabRule PROPERTIES
    TIMEOUT 300 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\];\\[  PASSED  \\] 0 tests")
sorvel_wine_test_properties(SoundHostTestUnderWaveLabRule)

# The variable tells the test that it runs under the rule, so that a copy the rule does
# not see fails instead of checking the normal case.
add_test(NAME WindowsDllTestUnderWaveLabRule
         COMMAND ${SORVEL_WINE_GATE} ${_run} ${_wavelab_dir}/WindowsDllTest.exe --gtest_filter=*HostRule*)
set_tests_properties(WindowsDllTestUnderWaveLabRule PROPERTIES
    TIMEOUT 300 FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\];\\[  PASSED  \\] 0 tests")
sorvel_wine_test_properties(WindowsDllTestUnderWaveLabRule SORVEL_TEST_EXPECT_HOST_RULE=1)
