# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64). The posix thread model is the one that has
# std::thread and friends.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${mingw_prefix}-gcc-posix ${mingw_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_prefix}-g++-posix ${mingw_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable that needs no runtime libraries beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Windows programs run here under wine (Debian's wine64), when it is
# there: CTest runs the Windows tests through it, from the top of the build
# folder (testing is enabled there, as the POSIX tests are not built).
find_program(LOPSHEAR_WINE NAMES wine wine64)
if(LOPSHEAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LOPSHEAR_WINE})
endif()
enable_testing()
