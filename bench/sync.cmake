tavolyn_bench(bench_sync SOURCES bench_sync.cpp DEPS tavolyn_sync)
tavolyn_bench(bench_sync_relay SOURCES bench_sync_relay.cpp DEPS tavolyn_sync)
