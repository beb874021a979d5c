# What both Windows cross builds share (MinGW-w64, Debian's posix-thread variant so that std::thread
# works). The including file sets TESSARY_MINGW_TRIPLE, CMAKE_SYSTEM_PROCESSOR and the Wine loader
# names to look for. Executables link the runtime statically and import only system DLLs; tests run
# under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TESSARY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSARY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSARY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSARY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Only the tests need Wine: the build itself runs nothing of the target's, so it works on a machine
# whose Wine cannot run programs of this width. TESSARY_WINE names another loader.
# Debian keeps the 64-bit loader out of PATH, in /usr/lib/wine.
find_program(TESSARY_WINE NAMES ${TESSARY_WINE_NAMES} PATHS /usr/lib/wine)
if(TESSARY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSARY_WINE})
endif()
