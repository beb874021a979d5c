# Cross build of the 32-bit Windows program, the one that ships.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TESSARY_MINGW_TRIPLE i686-w64-mingw32)
# /usr/bin/wine chooses the 32-bit loader when it is installed.
set(TESSARY_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
