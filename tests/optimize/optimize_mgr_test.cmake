# The controller tests load host groups from resources of their own.
quorvale_add_test(optimize_optimize_mgr_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/optimize_mgr_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/host_proxy_test.rc
  LIBS optimize)
