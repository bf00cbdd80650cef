# Cross-compiles the 64-bit Windows DLL and its test programs with mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${ZEP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${ZEP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# ctest runs every test program under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
