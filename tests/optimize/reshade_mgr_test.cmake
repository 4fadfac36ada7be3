# The preset file must keep its bytes under either ANSI code page.
quorvale_add_test(optimize_reshade_mgr_test SOURCES ${src} LIBS optimize LOCALES C zh_CN.UTF-8)
