// stockhand-demo DIR: makes the demo store of `make demo` in DIR.
#include <iostream>

#include "demo_store.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: stockhand-demo DIR   (make a demo store in DIR)\n";
    return 2;
  }
  return stockhand::MakeDemoStore(argv[1], std::cout) ? 0 : 1;
}
