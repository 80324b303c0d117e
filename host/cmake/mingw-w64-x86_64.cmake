# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, whose
# runtime has std::thread and std::mutex). Programs are linked statically, so that they run
# without MinGW's DLLs beside them, under Wine as on Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMBRY_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMBRY_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMBRY_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMBRY_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TAMBRY_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
