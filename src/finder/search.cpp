#include "finder/search.h"

#include <cstring>

#include "common/text.h"
#include "driver/console.h"
#include "driver/log.h"
#include "filebase/areasetup.h"
#include "filebase/filesbbs.h"
#include "filebase/filesize.h"
#include "filebase/patterns.h"

namespace kelto {
namespace {

constexpr int kMaxTerms = 20;
constexpr size_t kWildLength = 13;
constexpr size_t kSubsLength = 30;
constexpr size_t kTermSize = 256;  // the caller's term buffer
constexpr char kBackspace = 8;
constexpr char kReturn = 13;

// The accepted terms of one request.
struct QueryTerms {
  char wild[kMaxTerms][kWildLength + 1];
  size_t wildLength[kMaxTerms];
  int wildCount;
  char subs[kMaxTerms][kSubsLength + 1];
  int subsCount;
};

bool IsWordChar(unsigned char c) {
  return IsAsciiAlnum(c) || (c != '\0' && strchr("*/?.-_!@#$%^", c) != nullptr);
}

void CutAt(char* term, char c) {
  if (char* p = strchr(term, c)) *p = '\0';
}

// term is a NUL-terminated text in a buffer of kTermSize bytes.
void AcceptTerm(char* term, QueryTerms& q) {
  if (strpbrk(term, "*?")) {
    if (settings.replaceextension) {
      char* dot = strchr(term, '.');
      if (dot && static_cast<size_t>(dot - term) + 2 < kTermSize) {
        dot[1] = '*';
        dot[2] = '\0';
      }
    }
    if (q.wildCount == kMaxTerms) return;
    char* w = q.wild[q.wildCount];
    CopyField(w, sizeof q.wild[0], term);
    AsciiUpperInPlace(w);
    CutAt(w, '*');
    CutAt(w, '?');
    q.wildLength[q.wildCount] = strlen(w);
    if (q.wildLength[q.wildCount] >= static_cast<uint16_t>(settings.minwild)) ++q.wildCount;
    return;
  }
  if (q.subsCount == kMaxTerms) return;
  char* s = q.subs[q.subsCount];
  CopyField(s, sizeof q.subs[0], term[0] == '/' ? term + 1 : term);
  AsciiUpperInPlace(s);
  if (strlen(s) >= static_cast<uint16_t>(settings.minsubs)) ++q.subsCount;
}

// Wildcard terms are prefixes of the name; substring terms are looked for
// in the whole upper-cased line. Tested on the list's own line, before any
// entry is filled in.
bool IsCandidate(const FileListLine& line, const QueryTerms& q) {
  for (int i = 0; i < q.wildCount; ++i) {
    size_t n = q.wildLength[i];
    if (line.namelength >= n && memcmp(line.name, q.wild[i], n) == 0) return true;
  }
  for (int i = 0; i < q.subsCount; ++i) {
    if (strstr(line.searchtext, q.subs[i])) return true;
  }
  return false;
}

bool ReachedMax(int16_t count) { return count >= settings.maxfinds; }

// The result list under construction.
struct Results {
  ResultArea* head = nullptr;
  ResultArea* tail = nullptr;
  ResultFile* lastFile = nullptr;  // of the tail area
  bool areaOpen = false;           // the current file area has its node
  bool outOfMemory = false;
};

void ReportNoMemory(const char* which) {
  Out("%c■ %s Not enough memory to complete search...\n", kReturn, which);
}

// Records one match of `area`; false when a node could not be allocated.
bool RecordMatch(Results& r, const FileArea& area, const FileListEntry& entry, int32_t size) {
  if (!r.areaOpen) {
    ResultArea* node = NewResultArea();
    if (!node) {
      ReportNoMemory(r.head ? "a2" : "a1");
      return false;
    }
    CopyField(node->name, sizeof node->name, FieldText(area.name, sizeof area.name));
    CopyField(node->description, sizeof node->description,
              FieldText(area.description, sizeof area.description));
    (r.tail ? r.tail->next : r.head) = node;
    r.tail = node;
    r.lastFile = nullptr;
    r.areaOpen = true;
  }
  ResultFile* file = NewResultFile();
  if (!file) {
    ReportNoMemory(r.lastFile ? "f2" : "f1");
    return false;
  }
  (r.lastFile ? r.lastFile->next : r.tail->files) = file;
  r.lastFile = file;
  std::string_view name = FieldText(entry.name, sizeof entry.name);
  if (name.size() > 12) Out("Suspicious file name length!\n");
  CopyField(file->name, sizeof file->name, name);
  CopyField(file->description, sizeof file->description,
            FieldText(entry.description, sizeof entry.description));
  file->size = size;
  return true;
}

// Tests every entry of one file area; stops at maxfinds or when memory ran out.
void ScanArea(const FileArea& area, const QueryTerms& q, int16_t& count, Results& r) {
  FileList* list = OpenFileList(area.filelistpath);
  if (!list) return;
  // Every candidate line holds one of the terms, so the reader may pass over
  // the lines that hold none. Not with maxfinds 0 or less: then only the
  // list's very first entry is looked at, candidate or not.
  if (settings.maxfinds > 0) {
    for (int i = 0; i < q.wildCount; ++i) AddFileListNeedle(list, {q.wild[i], q.wildLength[i]});
    for (int i = 0; i < q.subsCount; ++i) AddFileListNeedle(list, q.subs[i]);
  }
  FileListLine line;
  FileListEntry entry;
  r.areaOpen = false;
  while (NextFileListLine(list, &line)) {
    if (IsCandidate(line, q)) {
      FillFileListEntry(list, area, &entry);
      uint32_t size = FileSizeOnDisk(entry.path);
      if (size > 0) {
        ++count;
        Out("%3d%c%c%c", count, kBackspace, kBackspace, kBackspace);
        // The size field is signed: a file of 2 GiB or more is reported at
        // the largest size it holds rather than as a negative one.
        const int32_t reported = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
        if (!RecordMatch(r, area, entry, reported)) r.outOfMemory = true;
      }
    }
    if (r.outOfMemory || ReachedMax(count)) break;
  }
  CloseFileList(list);
}

}  // namespace

bool NextQueryTerm(const char* request, uint16_t* pos, char* term) {
  size_t i = *pos;
  size_t n = 0;
  term[0] = '\0';
  while (request[i] == ' ' || request[i] == '\t' || request[i] == '\r' || request[i] == '\n') ++i;
  const unsigned char c = static_cast<unsigned char>(request[i]);
  if (c == '\0') {
    *pos = static_cast<uint16_t>(i < UINT16_MAX ? i : UINT16_MAX);
    return false;
  }
  if (c == '"' || c == '\'') {
    ++i;
    for (; request[i] != '\0' && request[i] != static_cast<char>(c); ++i) {
      if (n < kTermSize - 1) term[n++] = request[i];
    }
    if (request[i] == static_cast<char>(c)) ++i;
  } else if (IsWordChar(c)) {
    for (; IsWordChar(static_cast<unsigned char>(request[i])); ++i) {
      if (n < kTermSize - 1) term[n++] = request[i];
    }
  } else {
    return false;  // any other character ends the request
  }
  term[n] = '\0';
  // A position that no longer fits ends the request after this term.
  *pos = static_cast<uint16_t>(i < UINT16_MAX ? i : UINT16_MAX);
  return true;
}

ResultArea* SearchFiles(const char* request, int16_t* count, const FindArea& findArea) {
  QueryTerms q;
  q.wildCount = 0;
  q.subsCount = 0;
  char term[kTermSize];
  uint16_t pos = 0;
  while (NextQueryTerm(request, &pos, term)) {
    AcceptTerm(term, q);
    if (pos == UINT16_MAX) break;
  }
  if (q.wildCount == 0 && q.subsCount == 0) return nullptr;

  int16_t found = 0;
  Results r;
  for (const FileArea* area = fileAreas.head; area; area = area->next) {
    if (findArea.areapatterns && !IsAreaSelected(findArea.areapatterns, *area)) continue;
    Out("Scanning area %-8.*s [%3d]       ", static_cast<int>(FieldText(area->name, sizeof area->name).size()),
        area->name, found);
    Out("%c%c%c%c%c%c%c%c%c%c%c", kBackspace, kBackspace, kBackspace, kBackspace, kBackspace,
        kBackspace, kBackspace, kBackspace, kBackspace, kBackspace, kBackspace);
    ScanArea(*area, q, found, r);
    Out("%c", kReturn);
    if (ReachedMax(found) || r.outOfMemory) break;
  }

  Out("%c                                         %c", kReturn, kReturn);
  Out("■ A total of %d matches was found\n", found);
  WriteLog('#', "Number of files matching : %d%s", found, ReachedMax(found) ? " [Maximum]" : "");
  *count = found;
  return r.head;
}

}  // namespace kelto
