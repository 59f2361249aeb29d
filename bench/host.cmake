# The bare loopback server that bench-host.sh measures the host beside; not a
# benchmark of its own (no bench_ prefix: `make bench` leaves it alone).
add_executable(bare_http_server bare_http_server.cpp)
target_link_libraries(bare_http_server PRIVATE Threads::Threads tavolyn_warnings)
