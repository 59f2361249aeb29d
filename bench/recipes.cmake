tavolyn_bench(bench_recipes SOURCES bench_recipes.cpp DEPS tavolyn_commands)
