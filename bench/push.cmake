tavolyn_bench(bench_push HEAVY SOURCES bench_push.cpp DEPS tavolyn_web_server tavolyn_full_sync tavolyn_db)
