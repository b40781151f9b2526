# The macOS build's defaults, set before project() because project() reads
# them: the oldest macOS the app runs on (the bundle's LSMinimumSystemVersion
# is taken from it), and both Mac architectures, so that the app a Mac builds
# runs on Apple silicon and on Intel Macs alike. A value given on the command
# line (or CMAKE_OSX_ARCHITECTURES in the environment) is kept. Other systems
# ignore both.

set(CMAKE_OSX_DEPLOYMENT_TARGET "11.0" CACHE STRING "The oldest macOS the app runs on")

# APPLE is not set before project(): the system is the one named for a cross
# build, else the host.
if((CMAKE_SYSTEM_NAME STREQUAL "Darwin" OR (NOT CMAKE_SYSTEM_NAME AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Darwin"))
   AND NOT CMAKE_OSX_ARCHITECTURES AND "$ENV{CMAKE_OSX_ARCHITECTURES}" STREQUAL "")
    set(CMAKE_OSX_ARCHITECTURES "arm64;x86_64" CACHE STRING "The architectures the Mac app is built for")
endif()
