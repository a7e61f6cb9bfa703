# The plug-in file that users copy into a host's folder goes without its debug information:
# right after the link, the DWARF sections move into a side file next to it
# ("<file>.debug"), and the plug-in keeps a .gnu_debuglink section that names that file and
# its CRC-32, which is how debuggers find it. In a DLL the DWARF sections are part of the
# mapped image, so carrying them would cost every host that much address space.
#
# Both steps belong to the link's build step, so the plug-in is never left in between for a
# test or an install to pick up, and a relink redoes both. The side file is a by-product of
# that step: when it is missing, the build links again.

# shared_code and kind name JUCE's plug-in target (<shared_code>_<kind>).
function(sorvel_move_debug_info_aside shared_code kind objcopy)
    set(target ${shared_code}_${kind})
    if(NOT objcopy)
        message(FATAL_ERROR "No objcopy to move the debug information of ${target} into a side file")
    endif()

    # By-products may not use target-dependent generator expressions, so the side file's
    # path is spelt out the way JUCE lays out a plug-in:
    # <shared code's output folder>/<kind>/<product name><suffix>.
    get_target_property(_products ${shared_code} LIBRARY_OUTPUT_DIRECTORY)
    get_target_property(_product ${shared_code} JUCE_PRODUCT_NAME)
    get_target_property(_prefix ${target} PREFIX)
    get_target_property(_suffix ${target} SUFFIX)
    if(NOT _prefix)
        set(_prefix "")
    endif()
    if(NOT _suffix)
        set(_suffix "${CMAKE_SHARED_MODULE_SUFFIX}")
    endif()
    set(_side "${_products}/${kind}/${_prefix}${_product}${_suffix}.debug")

    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND "${objcopy}" --only-keep-debug "$<TARGET_FILE:${target}>" "${_side}"
        COMMAND "${objcopy}" --strip-debug "--add-gnu-debuglink=${_side}" "$<TARGET_FILE:${target}>"
        BYPRODUCTS "${_side}"
        COMMENT "Moving the debug information of ${target} into its side file"
        VERBATIM)
endfunction()
