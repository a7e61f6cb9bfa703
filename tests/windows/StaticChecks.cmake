# The DLL as a file, in both the 64- and the 32-bit build: machine, name, entry points by
# ordinal, version resource, imports from Windows system DLLs only, and its debug
# information in the side file it links to. Debian's pefile reads it; the python3 on PATH
# may be another build without it, so Debian's is named.

set(SORVEL_SYSTEM_PYTHON "/usr/bin/python3" CACHE FILEPATH "Debian's python3, which has python3-pefile")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_sorvel_machine AMD64)
else()
    set(_sorvel_machine I386)
endif()

add_test(NAME DllFileCheck
         COMMAND ${SORVEL_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_dll.py
                 $<TARGET_FILE:Sorvel_VST> --machine ${_sorvel_machine})
set_tests_properties(DllFileCheck PROPERTIES TIMEOUT 120)

# The checker itself, on copies of this build's DLL with one fault patched in each.
add_test(NAME DllFileCheckFindsFaults
         COMMAND ${SORVEL_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_dll_test.py
                 $<TARGET_FILE:Sorvel_VST> ${_sorvel_machine})
set_tests_properties(DllFileCheckFindsFaults PROPERTIES TIMEOUT 300)
