tavolyn_bench(bench_kots SOURCES bench_kots.cpp DEPS tavolyn_commands tavolyn_shell)
