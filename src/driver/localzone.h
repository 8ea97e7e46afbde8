// The local time zone, read once for the run.
#pragma once

namespace kelto {

// The zone file the C library reads when TZ is not set.
inline constexpr const char* kSystemZoneFile = "/etc/localtime";

// With no TZ in the environment (as under cron and systemd) the C library
// takes the zone from the system's zone file and checks that file again at
// every local-time conversion, a system call per date. Naming the same file
// in TZ (":FILE") gives the same zone, read once. A TZ that is set, empty
// included, is left as it is. Called once at start-up, before any
// conversion; returns whether it set TZ.
bool ReadLocalZoneOnce(const char* zoneFile = kSystemZoneFile);

}  // namespace kelto
