// The time stamp file KELTO.NFA: one 84-byte record (path, stamp) per
// new-files area, carried from one /NFA run to the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "announce/timestamp_record.h"
#include "config/settings.h"

namespace kelto {

constexpr const char* kTimeStampFile = "KELTO.NFA";

// The records of a time stamp file's content, in file order; a trailing
// piece shorter than a record is dropped.
std::vector<TimeStampRecord> ParseTimeStamps(std::string_view bytes);

// Reads the records of the file at path; false when it cannot be opened (or
// is no regular file).
bool ReadTimeStampFile(const char* path, std::vector<TimeStampRecord>* records);

// Every area whose basename equals a record's path byte for byte takes that
// record's stamp; where two records carry one path the later wins. Records
// whose path field holds no NUL match no area. Returns how many of those
// damaged records there were.
int ApplyTimeStamps(const std::vector<TimeStampRecord>& records, NewFilesArea* areas);

// The file content for a list of areas: one record per area, in list order.
std::string EncodeTimeStamps(const NewFilesArea* areas);

// KELTO.NFA into the stamps of settings.newfilesareas, with its console line.
void ReadTimeStamps();
// The stamps of settings.newfilesareas into KELTO.NFA, replaced as a whole;
// on failure the old file stays as it was and the error is printed and logged.
void WriteTimeStamps();

}  // namespace kelto
