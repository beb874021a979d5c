# Cross build of the same program for 64-bit Windows: its tests run under 64-bit Wine on machines
# whose kernel refuses 32-bit programs, where the 32-bit build can be built but not run.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TESSARY_MINGW_TRIPLE x86_64-w64-mingw32)
# The 64-bit loader itself: /usr/bin/wine picks the 32-bit one whenever wine32 is installed.
set(TESSARY_WINE_NAMES wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
