tavolyn_bench(bench_sync SOURCES bench_sync.cpp DEPS tavolyn_sync)
