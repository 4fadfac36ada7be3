# One case asks the real Steam lookup for the game folder, which reads the
# registry value the Steam lookup test sets; the two never overlap.
quorvale_add_test(optimize_reshade_effect_table_test SOURCES ${src} LIBS optimize)
set_tests_properties(optimize_reshade_effect_table_test PROPERTIES RESOURCE_LOCK steam_registry)
