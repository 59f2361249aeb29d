tavolyn_bench(bench_reports SOURCES bench_reports.cpp DEPS tavolyn_commands)
