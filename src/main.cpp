/*
 * Passes the arguments to HostMain, whose result becomes the exit status.
 */
#include "host/app/host_main.h"

int main(int argc, char** argv) {
  return ansiscope::HostMain(argc, argv);
}
