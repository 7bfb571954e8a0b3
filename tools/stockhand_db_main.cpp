/*
 * Hands the arguments and standard streams to RunStockhandDb and exits with its result.
 */
#include <iostream>

#include "db_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return stockhand::RunStockhandDb(args, std::cin, std::cout, std::cerr);
}
