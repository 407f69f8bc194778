# 64-bit Windows with mingw-w64: the same sources on the Windows API where
# only 64-bit Windows programs can run (a kernel without 32-bit support).
set(ZEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
