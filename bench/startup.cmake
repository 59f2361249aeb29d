tavolyn_bench(bench_startup SOURCES bench_startup.cpp DEPS tavolyn_testing tavolyn_commands)
target_compile_definitions(bench_startup PRIVATE TAVOLYN_BINARY="$<TARGET_FILE:tavolyn>")
add_dependencies(bench_startup tavolyn)
