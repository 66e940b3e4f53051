/*
 * Starts the program by handing control to the supply run function.
 */
#include "corvex/supply/run.hpp"

int main() { corvex::supply::run(); }
