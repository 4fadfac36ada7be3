# Third-party code comes from Debian's packages, never from this repository.

# fmt, header-only. The cross compiler sees a folder that holds only fmt,
# never the host's whole include folder.
set(FMT_HOST_INCLUDE /usr/include/fmt CACHE PATH "Debian's fmt headers")
if(NOT EXISTS ${FMT_HOST_INCLUDE}/printf.h)
  message(FATAL_ERROR "fmt headers not found in ${FMT_HOST_INCLUDE} (install libfmt-dev; scripts/setup.sh does it)")
endif()
set(_fmt_root ${CMAKE_BINARY_DIR}/deps/fmt-include)
file(MAKE_DIRECTORY ${_fmt_root})
file(CREATE_LINK ${FMT_HOST_INCLUDE} ${_fmt_root}/fmt SYMBOLIC)
add_library(fmt_headers INTERFACE)
target_include_directories(fmt_headers SYSTEM INTERFACE ${_fmt_root})
target_compile_definitions(fmt_headers INTERFACE FMT_HEADER_ONLY)

# nlohmann json, header-only, seen by the cross compiler the same way.
set(NLOHMANN_JSON_HOST_INCLUDE /usr/include/nlohmann CACHE PATH "Debian's nlohmann json headers")
if(NOT EXISTS ${NLOHMANN_JSON_HOST_INCLUDE}/json.hpp)
  message(FATAL_ERROR "nlohmann json headers not found in ${NLOHMANN_JSON_HOST_INCLUDE} (install nlohmann-json3-dev; scripts/setup.sh does it)")
endif()
set(_nlohmann_root ${CMAKE_BINARY_DIR}/deps/nlohmann-include)
file(MAKE_DIRECTORY ${_nlohmann_root})
file(CREATE_LINK ${NLOHMANN_JSON_HOST_INCLUDE} ${_nlohmann_root}/nlohmann SYMBOLIC)
add_library(nlohmann_json_headers INTERFACE)
target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${_nlohmann_root})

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
