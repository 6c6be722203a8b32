# The web preset's toolchain: Debian's Emscripten, with what it needs here.
# emcc runs node for its JavaScript optimiser, and node finds that
# optimiser's acorn in Debian's module folder only when told; a node on PATH
# that is not Debian's own does not look there.
set(ENV{NODE_PATH} /usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# A test built for node runs in it; this Emscripten's loader takes Node 18's
# fetch for a browser's unless node leaves it out.
find_program(LETTRIMO_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LETTRIMO_NODE};--no-experimental-fetch
    CACHE STRING "Runs a program built for node")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
