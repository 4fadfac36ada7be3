# Cross-build for 32-bit Windows with MinGW-w64 (posix threads), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(_triple i686-w64-mingw32)
# A missing tool is named with the Debian package that brings it.
foreach(_tool "gcc-posix;gcc-mingw-w64-i686-posix" "g++-posix;g++-mingw-w64-i686-posix"
              "windres;binutils-mingw-w64-i686" "ar;binutils-mingw-w64-i686"
              "ranlib;binutils-mingw-w64-i686")
  list(GET _tool 0 _name)
  list(GET _tool 1 _package)
  string(MAKE_C_IDENTIFIER "QUORVALE_MINGW_${_name}" _var)
  find_program(${_var} ${_triple}-${_name})
  if(NOT ${_var})
    message(FATAL_ERROR "${_triple}-${_name} not found "
                        "(install ${_package}; scripts/setup.sh does it)")
  endif()
endforeach()
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every test program runs through this wrapper (Wine with the build's own prefix).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
