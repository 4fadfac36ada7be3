# Third-party code comes from Debian's packages, never from this repository.

# A header-only library from Debian: the interface library |target| shows
# the cross compiler the host folder in cache variable |folder_var| (default
# |default|) as <|as|/...>, through a folder that holds only it, never the
# host's whole include folder. Configuring stops when |probe| is not there.
function(quorvale_host_headers target folder_var default as probe what package)
  set(${folder_var} ${default} CACHE PATH "Debian's ${what} headers")
  if(NOT EXISTS ${${folder_var}}/${probe})
    message(FATAL_ERROR "${what} headers not found in ${${folder_var}} (install ${package}; scripts/setup.sh does it)")
  endif()
  set(root ${CMAKE_BINARY_DIR}/deps/${as}-include)
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${${folder_var}} ${root}/${as} SYMBOLIC)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()

quorvale_host_headers(fmt_headers FMT_HOST_INCLUDE /usr/include/fmt fmt printf.h "fmt" libfmt-dev)
target_compile_definitions(fmt_headers INTERFACE FMT_HEADER_ONLY)
quorvale_host_headers(nlohmann_json_headers NLOHMANN_JSON_HOST_INCLUDE /usr/include/nlohmann
                      nlohmann json.hpp "nlohmann json" nlohmann-json3-dev)

# pugixml from Debian's source package (scripts/setup.sh fetches it).
set(PUGIXML_SOURCE_DIR /opt/quorvale-deps/pugixml CACHE PATH "pugixml source tree")
if(NOT EXISTS ${PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
  message(FATAL_ERROR "pugixml source not found in ${PUGIXML_SOURCE_DIR} (scripts/setup.sh fetches Debian's pugixml source package; or set PUGIXML_SOURCE_DIR)")
endif()
add_library(pugixml STATIC ${PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${PUGIXML_SOURCE_DIR}/src)
target_compile_definitions(pugixml PUBLIC PUGIXML_WCHAR_MODE)

# GoogleTest from Debian's sources, built with the cross compiler.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${GOOGLETEST_SOURCE_DIR} (install googletest; scripts/setup.sh does it)")
endif()
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL)
