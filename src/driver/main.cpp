/*
 * Sets the zone before RunKelto can convert any local time.
 */
#include "common/file.h"
#include "driver/driver.h"
#include "driver/localzone.h"

int main(int argc, char** argv) {
  kelto::ReadLocalZoneOnce();
  kelto::PosixFileSystem fs;
  return kelto::RunKelto(argc, argv, fs);
}
