/*
 * Hands the arguments to RunTaq, whose result becomes the exit status.
 */
#include "app/uStartup.h"

int main(int argc, char** argv) { return RunTaq(argc, argv); }
