find_package(nlohmann_json 3 REQUIRED)
tavolyn_bench(bench_json SOURCES bench_json.cpp DEPS tavolyn_json nlohmann_json::nlohmann_json)
