# Sets juce_dir to a folder of JUCE 8 modules: VRX_JUCE_MODULES_DIR, an
# installed JUCE 8 under /usr/share/juce/modules, or scripts/fetch-juce (a
# pinned download into the source tree's ignored .cache folder). Shared by the
# app's build and the fuzz build, which uses juce_core alone.

function(vrx_juce_version dir out)
    set(${out} "" PARENT_SCOPE)
    if(EXISTS "${dir}/juce_core/juce_core.h")
        file(STRINGS "${dir}/juce_core/juce_core.h" line REGEX "^[ \t]*version:[ \t]*[0-9.]+")
        string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" version "${line}")
        set(${out} "${version}" PARENT_SCOPE)
    endif()
endfunction()

if(VRX_JUCE_MODULES_DIR)
    set(juce_dir "${VRX_JUCE_MODULES_DIR}")
elseif(APPLE)
    message(FATAL_ERROR "On macOS, name a folder of JUCE 8 modules: -DVRX_JUCE_MODULES_DIR=.../JUCE/modules")
else()
    vrx_juce_version(/usr/share/juce/modules installed_version)
    if(installed_version MATCHES "^8\\.")
        set(juce_dir /usr/share/juce/modules)
    else()
        execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/fetch-juce"
                        OUTPUT_VARIABLE juce_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE fetch_result)
        if(NOT fetch_result EQUAL 0)
            message(FATAL_ERROR "JUCE 8 could not be fetched (scripts/fetch-juce failed)")
        endif()
    endif()
endif()

vrx_juce_version("${juce_dir}" juce_version)
if(NOT juce_version MATCHES "^8\\.")
    message(FATAL_ERROR "No JUCE 8 modules in '${juce_dir}' (found version '${juce_version}')")
endif()
message(STATUS "JUCE ${juce_version} modules: ${juce_dir}")
