/*
 * Hands the command line to zvpack_main and returns its exit status.
 */
#include "zvpack.h"

int main(int argc, char** argv) {
  return zv::zvpack_main(argc, argv);
}
