# The editor window and its embedded background picture, part of the plug-in target.

set(SORVEL_EDITOR_SOURCES
    editor/SorvelAudioProcessorEditor.cpp
    editor/EditorParameterBinding.cpp
    editor/EditorKnobs.cpp
    editor/Images.cpp)

target_sources(Sorvel PRIVATE ${SORVEL_EDITOR_SOURCES})
set_source_files_properties(${SORVEL_EDITOR_SOURCES} PROPERTIES COMPILE_OPTIONS "${SORVEL_WARNINGS}")

# The picture is committed; resources/make_background.py regenerates it by hand.
juce_add_binary_data(SorvelResources
    HEADER_NAME SorvelBinaryData.h
    NAMESPACE SorvelBinaryData
    SOURCES ${CMAKE_SOURCE_DIR}/resources/background.png)

set_target_properties(SorvelResources PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

target_link_libraries(Sorvel PRIVATE SorvelResources)
