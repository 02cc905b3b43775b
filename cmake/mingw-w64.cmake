# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads: std::thread,
# std::jthread and std::mutex need them). Everything is linked statically so that
# parivex.exe and the test programs need no DLL beside them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# mingw-w64's libstdc++ 12 builds std::binary_semaphore on its generic atomic wait, which can
# miss a wake-up on this platform (fixed upstream in GCC 13). std::stop_token uses that
# semaphore, so stopping a jthread or a timer while its thread waits on a
# condition_variable_any could hang for ever. The Windows semaphore behind
# _GLIBCXX_USE_POSIX_SEMAPHORE (winpthreads) has no such flaw. std::latch, std::barrier and
# std::atomic<T>::wait still use the generic wait: the program and its tests do without them.
set(CMAKE_C_FLAGS_INIT "-D_GLIBCXX_USE_POSIX_SEMAPHORE=1")
set(CMAKE_CXX_FLAGS_INIT "-D_GLIBCXX_USE_POSIX_SEMAPHORE=1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test programs run under Wine, through a wrapper that gives them a display and a prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")
