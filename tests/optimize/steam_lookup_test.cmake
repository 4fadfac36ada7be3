# Runs against the Steam client double, which the test copies into a folder
# of its own and registers as Steam's "InstallPath". The runs share that
# registry value, so they never overlap.
quorvale_add_test(optimize_steam_lookup_test SOURCES ${src} LIBS optimize advapi32
                  LOCALES C zh_CN.UTF-8
                  ENV "QV_STEAM_DOUBLE_DIR=${QUORVALE_STEAM_DOUBLE_DIR}")
add_dependencies(optimize_steam_lookup_test steam_double_client steam_double_steam)
set_tests_properties(optimize_steam_lookup_test optimize_steam_lookup_test_zh_CN_UTF_8
                     PROPERTIES RESOURCE_LOCK steam_registry)
