// The time stamp file KELTO.NFA: one 84-byte record (path, stamp) per
// new-files area, carried from one /NFA run to the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "announce/timestamp_record.h"
#include "common/file.h"
#include "common/reporter.h"
#include "common/status.h"
#include "config/config.h"

namespace kelto {

constexpr const char* kTimeStampFile = "KELTO.NFA";

// The records of a time stamp file's content, in file order; a trailing
// piece shorter than a record is dropped.
std::vector<TimeStampRecord> ParseTimeStamps(std::string_view bytes);

// Every area whose basename equals a record's path byte for byte takes that
// record's stamp; where two records carry one path the later wins. Records
// whose path field holds no NUL match no area. Returns how many of those
// damaged records there were.
int ApplyTimeStamps(const std::vector<TimeStampRecord>& records, std::vector<NewFilesArea>& areas);

// The file content for the areas: one record per area, in order.
std::string EncodeTimeStamps(const std::vector<NewFilesArea>& areas);

// KELTO.NFA into the areas' stamps, with its console line; read in pieces,
// so that a file of any length takes little memory. A file that cannot be
// read whole leaves the stamps as they are. Failed, with a log line saying
// why, when the file is there but cannot be read: the stamps it holds are
// unknown, and announcing from the default ones would post again what was
// announced already.
Status ReadTimeStamps(std::vector<NewFilesArea>& areas, FileSystem& fs, Reporter& reporter);

// Whether KELTO.NFA can be replaced now: the file is a regular one and not
// read-only (also for root), and a file can be made beside it. Nothing is
// left behind. Failed, with the reason to follow the file's name, when not:
// an announcement posted then could not be recorded, and every later run
// would post it again.
Status CheckTimeStampsWritable(FileSystem& fs);

// The areas' stamps into KELTO.NFA, replaced as a whole. Failed, with its
// console and log line, when it cannot be written; the old file then stays
// as it was.
Status WriteTimeStamps(const std::vector<NewFilesArea>& areas, FileSystem& fs, Reporter& reporter);

}  // namespace kelto
