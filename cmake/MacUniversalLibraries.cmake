# A universal app links only libraries that hold every architecture it is
# built for (CMAKE_OSX_ARCHITECTURES, arm64;x86_64 by default). A library
# from a package manager holds the one of the Mac it was installed on, and
# the link would fail late, or not at all for a library that is only loaded;
# so the configuration stops first, naming each library and what it lacks.
# docs/macos.md ("Libraries for both architectures") says how to build one
# universal or to combine two with lipo.
#
#   vrx_require_universal_libraries(TARGET)
#
# checks every library file TARGET links, directly or through the libraries
# it links, once the whole project is configured. The system's own libraries
# (in the SDK, text stubs) and frameworks are universal and are not looked at.

set(VRX_LIPO "" CACHE FILEPATH "lipo, which tells the architectures of a library (found when empty)")

# Appends to the list named `files_name` the library files of `item` and of
# what it links; `seen_name` names the list of the items already looked at.
function(vrx_collect_library_files item files_name seen_name)
    set(collected ${${files_name}})
    set(visited ${${seen_name}})
    # A private dependency of a static library is named $<LINK_ONLY:...>;
    # other generator expressions cannot be told before the build.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^\\$<|^-|^SHELL:" OR item IN_LIST visited)
        return()
    endif()
    list(APPEND visited "${item}")
    if(TARGET "${item}")
        get_target_property(aliased "${item}" ALIASED_TARGET)
        if(aliased)
            set(item "${aliased}")
        endif()
        get_target_property(imported "${item}" IMPORTED)
        get_target_property(type "${item}" TYPE)
        if(imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            foreach(property IN ITEMS IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION_RELWITHDEBINFO
                                      IMPORTED_LOCATION_DEBUG IMPORTED_LOCATION_MINSIZEREL)
                get_target_property(location "${item}" ${property})
                if(location)
                    list(APPEND collected "${location}")
                    break()
                endif()
            endforeach()
        endif()
        set(linked "")
        foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value "${item}" ${property})
            if(value)
                list(APPEND linked ${value})
            endif()
        endforeach()
        foreach(next IN LISTS linked)
            vrx_collect_library_files("${next}" collected visited)
        endforeach()
    elseif(IS_ABSOLUTE "${item}" AND EXISTS "${item}")
        list(APPEND collected "${item}")
    endif()
    set(${files_name} "${collected}" PARENT_SCOPE)
    set(${seen_name} "${visited}" PARENT_SCOPE)
endfunction()

function(vrx_check_universal_libraries target)
    list(LENGTH CMAKE_OSX_ARCHITECTURES wanted_count)
    if(wanted_count LESS 2)
        return()
    endif()
    set(files "")
    set(seen "")
    vrx_collect_library_files("${target}" files seen)
    list(REMOVE_DUPLICATES files)

    set(problems "")
    foreach(file IN LISTS files)
        set(in_sdk -1)
        if(IS_ABSOLUTE "${CMAKE_OSX_SYSROOT}")
            string(FIND "${file}" "${CMAKE_OSX_SYSROOT}/" in_sdk)
        endif()
        if(in_sdk EQUAL 0 OR file MATCHES "\\.tbd$|\\.framework(/|$)")
            continue()
        endif()
        if(NOT VRX_LIPO)
            find_program(VRX_LIPO_FOUND NAMES lipo)
            if(NOT VRX_LIPO_FOUND)
                message(FATAL_ERROR "lipo is not found: it tells whether ${file} holds ${CMAKE_OSX_ARCHITECTURES} "
                                    "(it comes with Xcode's command-line tools).")
            endif()
            set(VRX_LIPO "${VRX_LIPO_FOUND}")
        endif()
        execute_process(COMMAND "${VRX_LIPO}" -archs "${file}"
                        RESULT_VARIABLE failed OUTPUT_VARIABLE held ERROR_VARIABLE error
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
        if(failed)
            string(APPEND problems "\n  ${file}: lipo cannot read it (${error})")
            continue()
        endif()
        string(REGEX REPLACE "[ \t\n]+" ";" held "${held}")
        set(missing "")
        foreach(architecture IN LISTS CMAKE_OSX_ARCHITECTURES)
            if(NOT architecture IN_LIST held)
                list(APPEND missing "${architecture}")
            endif()
        endforeach()
        if(missing)
            string(REPLACE ";" " " held "${held}")
            string(REPLACE ";" " " missing "${missing}")
            string(APPEND problems "\n  ${file} holds ${held}, not ${missing}")
        endif()
    endforeach()
    if(problems)
        string(REPLACE ";" " and " wanted "${CMAKE_OSX_ARCHITECTURES}")
        message(FATAL_ERROR "${target} is built for ${wanted}, but not every library it links holds each:${problems}\n"
                            "Build each universal, or combine one of each architecture with lipo -create, and point "
                            "pkg-config (PKG_CONFIG_PATH) or CMAKE_PREFIX_PATH at the result (docs/macos.md, "
                            "\"Libraries for both architectures\"); or build for one architecture with "
                            "-DCMAKE_OSX_ARCHITECTURES=arm64.")
    endif()
endfunction()

function(vrx_require_universal_libraries target)
    # A deferred call's arguments are read when it runs: the name goes in now.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL vrx_check_universal_libraries [[${target}]])")
endfunction()
