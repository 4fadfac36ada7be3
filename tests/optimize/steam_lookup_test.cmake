# Runs against the Steam client double, which the test copies into a folder
# of its own and registers as Steam's "InstallPath".
quorvale_add_test(optimize_steam_lookup_test SOURCES ${src} LIBS optimize advapi32
                  ENV "QV_STEAM_DOUBLE_DIR=${QUORVALE_STEAM_DOUBLE_DIR}")
add_dependencies(optimize_steam_lookup_test steam_double_client steam_double_steam)
