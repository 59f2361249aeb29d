tavolyn_bench(bench_menu SOURCES bench_menu.cpp DEPS tavolyn_commands)
