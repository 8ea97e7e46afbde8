// Message texts: replies to file-find requests and new-files announcements.
// Lines end in a bare carriage return.
#pragma once

#include <cstdint>

#include "config/settings.h"

namespace kelto {

struct ResultFile {
  char name[13];
  char description[255];
  int32_t size;
  ResultFile* next;
};

struct ResultArea {
  char name[9];
  char description[255];
  int32_t totalsize;
  ResultFile* files;
  ResultArea* next;
};

// Result nodes are allocated zero-filled by these (null when memory ran
// out) and released by ComposeMessage or FreeResults.
ResultArea* NewResultArea();
ResultFile* NewResultFile();

constexpr int kMessageBufferSize = 16384;
constexpr int kControlBufferSize = 4096;

// Appends piece at *cursor when it and its NUL fit in the 16384-byte buffer
// that starts at buf; otherwise drops it whole.
void AppendText(char* buf, char** cursor, const char* piece);

// Cuts line after the highest blank or tab at positions column..column-11,
// or after position column when there is none; the rest goes to rest.
// A line no longer than column is left whole and rest is empty.
void SplitAtBlank(char* line, int column, char* rest);

// Composes a reply (findArea given) or an announcement (newFilesArea given)
// into buf and releases every node of areas.
void ComposeMessage(ResultArea* areas, char* buf, uint16_t* length, const char* query,
                    int16_t files, const FindArea* findArea, const NewFilesArea* newFilesArea,
                    int32_t totalsize);

// Releases a result list without composing.
void FreeResults(ResultArea* areas);

}  // namespace kelto
