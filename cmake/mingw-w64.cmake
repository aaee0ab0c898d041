# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threading flavour, whose C++ library has std::thread), and runs what the
# build and the tests start under wine, in a prefix of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Never the user's own prefix in the home folder; and wine's messages of its
# own stay off the streams that the tests compare.
set(HABITATS_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix CACHE PATH "The wine prefix of the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${HABITATS_WINEPREFIX} WINEDEBUG=-all wine)
