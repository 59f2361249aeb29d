find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Cups REQUIRED)  # raw print queues of the printer layer
find_package(CURL REQUIRED)  # the outgoing HTTP(S) client
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBXCRYPT REQUIRED IMPORTED_TARGET libxcrypt)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET GLOBAL libbrotlienc libbrotlidec)
find_package(ZLIB REQUIRED)  # gzip answers for browsers that take no Brotli over plain HTTP
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0 webkit2gtk-4.1)
if(TAVOLYN_BUILD_BENCH AND NOT TAVOLYN_SANITIZE)
  find_package(benchmark REQUIRED)
endif()
