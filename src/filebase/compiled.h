// Compiled file lists: FILES.DAT (64-byte records) and FILES.DMP
// (descriptions), named after the area's file list path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelto {

struct FileRecord {
  char name[14];       // NUL-terminated; 12 characters, 13 when the field lacks its NUL
  uint16_t date;       // DOS date word, local time
  uint16_t time;       // DOS time word
  int32_t size;        // 0: listed but offline
  int32_t descOffset;  // offset of the description entry in FILES.DMP
};

struct CompiledFileList;  // an open FILES.DAT/FILES.DMP pair

// The name of one file of the pair: the file list path cut at the last "."
// of its last component, and ext (".DAT" or ".DMP") appended. A last
// component without "." gets ext appended to the whole path.
std::string CompiledListPath(std::string_view filelistpath, std::string_view ext);

// Opens the pair for the file list path; null on failure, with the name of
// the file that could not be opened in *failedName.
CompiledFileList* OpenCompiledFileList(const char* filelistpath, std::string* failedName);

// The next 64-byte record; false when none is left.
bool ReadFileRecord(CompiledFileList* list, FileRecord* rec);

// The record's local date and time as a time value (process TZ).
int32_t FileTime(const FileRecord& rec);

// The listing form: offset 0 or a length of 256 or more print their
// "Suspicious ..." line and give an empty description. out holds 256 bytes.
void ReadDescriptionForListing(CompiledFileList* list, int32_t offset, char out[256]);

// The announcer form: no checks, any length. False when no memory could be
// had for the description.
bool ReadDescriptionForAnnouncer(CompiledFileList* list, int32_t offset, std::string* out);

void CloseCompiledFileList(CompiledFileList* list);

}  // namespace kelto
