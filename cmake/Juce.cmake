# Finds the JUCE 8 modules and builds the one static library of the modules the
# app uses. The modules come from, in order: VRX_JUCE_MODULES_DIR, an installed
# JUCE 8 under /usr/share/juce/modules, or scripts/fetch-juce (a pinned download
# into the source tree's ignored .cache folder). On macOS only the first: the
# download is a Debian package, and Debian's JUCE lacks the image libraries
# JUCE bundles for macOS.

include("${CMAKE_CURRENT_LIST_DIR}/JuceLocation.cmake")

find_package(Threads REQUIRED)

set(vrx_juce_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics)

if(APPLE)
    # Each module's Objective-C++ unit in place of its .cpp; the helper units
    # are plain C and C++ on every system.
    enable_language(OBJCXX)
    set(juce_module_suffix mm)
else()
    set(juce_module_suffix cpp)
endif()
add_library(juce_modules STATIC
    "${juce_dir}/juce_core/juce_core.${juce_module_suffix}"
    "${juce_dir}/juce_core/juce_core_CompilationTime.cpp"
    "${juce_dir}/juce_events/juce_events.${juce_module_suffix}"
    "${juce_dir}/juce_data_structures/juce_data_structures.${juce_module_suffix}"
    "${juce_dir}/juce_graphics/juce_graphics.${juce_module_suffix}"
    "${juce_dir}/juce_graphics/juce_graphics_Harfbuzz.cpp"
    "${juce_dir}/juce_graphics/juce_graphics_Sheenbidi.c"
    "${juce_dir}/juce_gui_basics/juce_gui_basics.${juce_module_suffix}")

# JUCE's own sources are not ours to make warning-free.
target_compile_options(juce_modules PRIVATE -w)
target_include_directories(juce_modules SYSTEM PUBLIC "${juce_dir}")

set(juce_definitions
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_APPLICATION_NAME_STRING="VRX Updater"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")
foreach(module IN LISTS vrx_juce_modules)
    list(APPEND juce_definitions JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(APPEND juce_definitions DEBUG=1 _DEBUG=1)
else()
    list(APPEND juce_definitions NDEBUG=1)
endif()
target_compile_definitions(juce_modules PUBLIC ${juce_definitions})

if(APPLE)
    # The frameworks each module's header declares (OSXFrameworks, and
    # WeakOSXFrameworks linked weakly), read from the headers themselves;
    # macOS has no pkg-config, freetype or fontconfig to ask. JUCE's own PNG
    # and JPEG code is used.
    function(vrx_juce_frameworks key out)
        set(names "")
        foreach(module IN LISTS vrx_juce_modules)
            file(STRINGS "${juce_dir}/${module}/${module}.h" lines REGEX "^[ \t]*${key}:")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^[ \t]*${key}:[ \t]*" "" line "${line}")
                string(REGEX REPLACE "[ \t,]+" ";" line "${line}")
                list(APPEND names ${line})
            endforeach()
        endforeach()
        list(REMOVE_DUPLICATES names)
        set(${out} "${names}" PARENT_SCOPE)
    endfunction()
    vrx_juce_frameworks(OSXFrameworks juce_frameworks)
    vrx_juce_frameworks(WeakOSXFrameworks juce_weak_frameworks)
    message(STATUS "JUCE frameworks: ${juce_frameworks}; weakly: ${juce_weak_frameworks}")
    foreach(framework IN LISTS juce_frameworks)
        target_link_libraries(juce_modules PUBLIC "-framework ${framework}")
    endforeach()
    foreach(framework IN LISTS juce_weak_frameworks)
        target_link_options(juce_modules PUBLIC "SHELL:-weak_framework ${framework}")
    endforeach()
    target_link_libraries(juce_modules PUBLIC ZLIB::ZLIB Threads::Threads)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JUCE_SYSTEM_DEPS REQUIRED IMPORTED_TARGET freetype2 fontconfig libpng libjpeg)
    # Debian's libpng and libjpeg instead of the copies JUCE bundles.
    target_compile_definitions(juce_modules PUBLIC JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0)
    target_link_libraries(juce_modules PUBLIC
        PkgConfig::JUCE_SYSTEM_DEPS ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)
endif()

if(VRX_SANITIZE AND NOT APPLE)
    # JUCE loads the X11 libraries at run time and unloads them at exit, which
    # leaves LeakSanitizer with frames it cannot name. Linking them keeps them
    # loaded, so the leaks inside them can be named and suppressed
    # (Tests/Support/lsan.supp); leaks in our own code are still reported.
    find_package(X11 REQUIRED)
    target_link_options(juce_modules INTERFACE -Wl,--no-as-needed)
    target_link_libraries(juce_modules PUBLIC X11::X11 X11::Xext X11::Xrandr X11::Xinerama X11::Xcursor)
endif()
