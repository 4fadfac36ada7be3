# Shared settings for the project's own targets.

set(QUORVALE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of this build")
set(QUORVALE_WINE_ENV ${CMAKE_SOURCE_DIR}/cmake/wine-env)
# Runs a GoogleTest program for CTest: it passes only when it ran to its end.
set(QUORVALE_WINE_TEST ${CMAKE_SOURCE_DIR}/cmake/wine-test)

# Deployment values: the web hosts the program talks to, each one build
# setting. The header the code reads them from and the main window's layout
# are generated from them (README: "Deployment").
set(QUORVALE_PORTAL_HOST "portal.quorvale.localhost" CACHE STRING
    "Host of the maker's web portal, loaded over http (name[:port])")
set(QUORVALE_STATS_HOST "stats.quorvale.localhost" CACHE STRING
    "Host of the player-statistics site, loaded over https (name[:port])")
foreach(_var QUORVALE_PORTAL_HOST QUORVALE_STATS_HOST)
  # They land in a C++ literal and an XML attribute: a host name and nothing else.
  if(NOT ${_var} MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
    message(FATAL_ERROR "${_var} \"${${_var}}\" is not a host name "
                        "(letters, digits, dots and hyphens, optionally :port)")
  endif()
endforeach()
set(QUORVALE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/deployment.h.in
               ${QUORVALE_GENERATED_DIR}/quorvale/deployment.h @ONLY)
# The resource scripts find it as "layout/main_wnd.xml" through the include
# path of their targets and through quorvale_rc_files below.
configure_file(${CMAKE_SOURCE_DIR}/res/layout/main_wnd.xml.in
               ${QUORVALE_GENERATED_DIR}/res/layout/main_wnd.xml @ONLY)

# No path of the machine that built them in the programs or their debug data:
# __FILE__ (assertions; log lines keep only the file's name) names a source
# from the source root ("app/main_window.cpp") and a generated one from the
# build folder, and so do the debug data's file names and compile folders.
# Later maps are tried first: the build folder may lie inside the source
# folder.
function(quorvale_build_paths target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-fdebug-prefix-map=${CMAKE_BINARY_DIR}=.
                                -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                                -ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)
endfunction()
# pugixml is compiled here too, into the programs.
quorvale_build_paths(pugixml)

# Warnings high and fatal, Unicode, static runtime: for our own targets only.
function(quorvale_target_defaults target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                               _WIN32_WINNT=0x0601 WINVER=0x0601)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Werror -Wno-unused-parameter
                              -Wno-missing-field-initializers -Wno-cast-function-type>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Werror>)
  quorvale_build_paths(${target})
  target_include_directories(${target} PRIVATE ${QUORVALE_GENERATED_DIR}
                             $<$<COMPILE_LANGUAGE:RC>:${QUORVALE_GENERATED_DIR}/res>)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE" OR _type STREQUAL "SHARED_LIBRARY")
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endfunction()

# The files a resource script embeds, following its quoted #include lines.
# A name is looked up beside the script naming it, then beside the top
# script, then in the program's resource folder (where the include path of
# the targets that embed res/resources.rc points), then among the generated
# resources (the layout that carries the deployment's portal). A file found nowhere is a
# configure error: windres would only fail later, with less to go on.
function(quorvale_rc_files rc top out_var)
  get_filename_component(_dir ${rc} DIRECTORY)
  get_filename_component(_top_dir ${top} DIRECTORY)
  file(STRINGS ${rc} _lines)
  set(_files)
  foreach(_line IN LISTS _lines)
    set(_name)
    set(_nested FALSE)
    if(_line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\"")
      set(_name ${CMAKE_MATCH_1})
      set(_nested TRUE)
    elseif(_line MATCHES "^[ \t]*[A-Za-z0-9_]+[ \t]+[A-Za-z0-9_]+[ \t]+\"([^\"]+)\"")
      set(_name ${CMAKE_MATCH_1})
    endif()
    if(NOT _name)
      continue()
    endif()
    set(_found)
    foreach(_base ${_dir} ${_top_dir} ${CMAKE_SOURCE_DIR}/res ${QUORVALE_GENERATED_DIR}/res)
      if(EXISTS ${_base}/${_name})
        get_filename_component(_found ${_base}/${_name} ABSOLUTE)
        break()
      endif()
    endforeach()
    if(NOT _found)
      message(FATAL_ERROR "${rc} names \"${_name}\", which doesn't exist")
    endif()
    list(APPEND _files ${_found})
    if(_nested)
      quorvale_rc_files(${_found} ${top} _inner)
      list(APPEND _files ${_inner})
    endif()
  endforeach()
  set(${out_var} ${_files} PARENT_SCOPE)
endfunction()

# windres doesn't report the files it embeds: every resource script among
# the sources is made to depend on them.
function(quorvale_rc_depends)
  foreach(_src ${ARGN})
    if(_src MATCHES "\\.rc$")
      get_filename_component(_abs ${_src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      quorvale_rc_files(${_abs} ${_abs} _files)
      set_source_files_properties(${_abs} PROPERTIES OBJECT_DEPENDS "${_files}")
    endif()
  endforeach()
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
  quorvale_rc_depends(${P_SOURCES})
  quorvale_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(P_GUI)
    target_link_options(${name} PRIVATE -mwindows -municode)
  else()
    target_link_options(${name} PRIVATE -municode)
  endif()
endfunction()

# quorvale_split_debug(TARGET): the shipped program carries no debug data
# (Wine reads the whole file at start-up); it goes to TARGET.debug beside it,
# linked by name so debuggers still find it.
function(quorvale_split_debug target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# CTest fixture: the build's Wine prefix, Xvfb and a persistent wineserver.
function(quorvale_test_environment)
  foreach(_tool wine wineserver wineboot Xvfb)
    find_program(QUORVALE_${_tool} ${_tool})
    if(NOT QUORVALE_${_tool})
      message(FATAL_ERROR "${_tool} not found: the tests run under Wine on Xvfb "
                          "(install wine wine32 xvfb; scripts/setup.sh does it)")
    endif()
  endforeach()
  add_test(NAME wine_env_start
           COMMAND ${QUORVALE_WINE_ENV} start ${QUORVALE_WINEPREFIX} $<TARGET_FILE:desktop_keeper>)
  add_test(NAME wine_env_stop COMMAND ${QUORVALE_WINE_ENV} stop ${QUORVALE_WINEPREFIX})
  set_tests_properties(wine_env_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_env_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()

# quorvale_test_run(NAME PROGRAM target [LOCALE loc] [ARGS ...] [ENV k=v ...]
#                   [TIMEOUT s])
# One CTest run of a GoogleTest program under Wine, through the wrapper that
# fails a crash or an early end. Pages use the runtime's scripted engine
# (deterministic) unless ENV says otherwise.
function(quorvale_test_run tname)
  cmake_parse_arguments(R "" "PROGRAM;LOCALE;TIMEOUT" "ARGS;ENV" ${ARGN})
  if(NOT R_LOCALE)
    set(R_LOCALE C)
  endif()
  if(NOT R_TIMEOUT)
    set(R_TIMEOUT 300)
  endif()
  add_test(NAME ${tname} COMMAND ${QUORVALE_WINE_TEST} $<TARGET_FILE:${R_PROGRAM}> ${R_ARGS})
  set_tests_properties(${tname} PROPERTIES
    FIXTURES_REQUIRED wine
    TIMEOUT ${R_TIMEOUT}
    ENVIRONMENT
      "WINEPREFIX=${QUORVALE_WINEPREFIX};LC_ALL=${R_LOCALE};QUORVALE_PAGE_ENGINE=scripted;${R_ENV}")
endfunction()

# quorvale_add_test(NAME SOURCES ... LIBS ... [ENV k=v ...] [ARGS ...] [TIMEOUT s]
#                   [LOCALES C zh_CN.UTF-8])
# One GoogleTest program, run under Wine; with LOCALES, once per locale.
function(quorvale_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;ARGS;LOCALES" ${ARGN})
  quorvale_test_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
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
    quorvale_test_run(${tname} PROGRAM ${name} LOCALE ${loc} ARGS ${T_ARGS} ENV ${T_ENV}
                      TIMEOUT ${T_TIMEOUT})
  endforeach()
endfunction()

# quorvale_test_program(NAME SOURCES ... LIBS ...)
# A GoogleTest program with the shared test main, not run by CTest itself.
function(quorvale_test_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  quorvale_rc_depends(${P_SOURCES})
  quorvale_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gmock GTest::gtest qv_test_main)
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  target_link_options(${name} PRIVATE -municode)
endfunction()
