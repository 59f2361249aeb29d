tavolyn_bench(bench_menu SOURCES bench_menu.cpp DEPS tavolyn_commands)
target_compile_definitions(bench_menu PRIVATE TAVOLYN_MENU_SEED="${CMAKE_CURRENT_SOURCE_DIR}/menu_seed.sql")
