/*
 * Hands the command line to tavrin::run and exits with its result.
 */
#include "app.hpp"

int main(int argc, char** argv) {
  return tavrin::run(argc, argv);
}
