# Shared settings for the project's own targets.

set(QUORVALE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of this build")
set(QUORVALE_WINE_ENV ${CMAKE_SOURCE_DIR}/cmake/wine-env)

# Warnings high and fatal, Unicode, static runtime: for our own targets only.
function(quorvale_target_defaults target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                               _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Werror -Wno-unused-parameter
                              -Wno-missing-field-initializers -Wno-cast-function-type>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror>)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE" OR _type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

# quorvale_library(NAME src...): a static library of our own.
function(quorvale_library name)
  add_library(${name} STATIC ${ARGN})
  quorvale_target_defaults(${name})
endfunction()

# quorvale_program(NAME [GUI] SOURCES ... LIBS ...)
function(quorvale_program name)
  cmake_parse_arguments(P "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  quorvale_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(P_GUI)
    target_link_options(${name} PRIVATE -mwindows -municode)
  else()
    target_link_options(${name} PRIVATE -municode)
  endif()
endfunction()

# CTest fixture: the build's Wine prefix, Xvfb and a persistent wineserver.
function(quorvale_test_environment)
  add_test(NAME wine_env_start COMMAND ${QUORVALE_WINE_ENV} start ${QUORVALE_WINEPREFIX})
  add_test(NAME wine_env_stop COMMAND ${QUORVALE_WINE_ENV} stop ${QUORVALE_WINEPREFIX})
  set_tests_properties(wine_env_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_env_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()

# quorvale_add_test(NAME SOURCES ... LIBS ... [ENV k=v ...] [ARGS ...] [TIMEOUT s]
#                   [LOCALES C zh_CN.UTF-8])
# One GoogleTest program, run under Wine; with LOCALES, once per locale.
function(quorvale_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;ARGS;LOCALES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  quorvale_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest qv_test_main)
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  target_link_options(${name} PRIVATE -municode)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_LOCALES)
    set(T_LOCALES C)
  endif()
  foreach(loc ${T_LOCALES})
    if(loc STREQUAL "C")
      set(tname ${name})
    else()
      string(REGEX REPLACE "[^A-Za-z0-9]" "_" suffix ${loc})
      set(tname ${name}_${suffix})
    endif()
    add_test(NAME ${tname} COMMAND ${name} ${T_ARGS})
    set_tests_properties(${tname} PROPERTIES
      FIXTURES_REQUIRED wine
      TIMEOUT ${T_TIMEOUT}
      ENVIRONMENT "WINEPREFIX=${QUORVALE_WINEPREFIX};LC_ALL=${loc};${T_ENV}")
  endforeach()
endfunction()
