# Checks the data files shipped in res/reshade/data.
quorvale_add_test(optimize_reshade_data_test SOURCES ${src} LIBS optimize
                  ENV "QV_RESHADE_DATA_DIR=Z:${CMAKE_SOURCE_DIR}/res/reshade/data/")
