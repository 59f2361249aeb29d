tavolyn_bench(bench_rows SOURCES bench_rows.cpp DEPS tavolyn_commands)
