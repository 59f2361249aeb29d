#include "lib/app.hpp"

int main(int argc, char** argv) { return tavolyn::app::run_main(argc, argv); }
