# The host-group tests read host-proxy documents from resources of their own.
quorvale_add_test(optimize_host_groups_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/host_groups_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/host_proxy_test.rc
  LIBS optimize)
