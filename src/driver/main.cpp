/*
 * Hands RunKelto a PosixFileSystem and returns its result as exit status.
 */
#include "common/file.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  kelto::PosixFileSystem fs;
  return kelto::RunKelto(argc, argv, fs);
}
