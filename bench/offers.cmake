tavolyn_bench(bench_offers SOURCES bench_offers.cpp DEPS tavolyn_commands)
