tavolyn_bench(bench_tables SOURCES bench_tables.cpp DEPS tavolyn_commands)
