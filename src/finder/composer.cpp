#include "finder/composer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/text.h"
#include "driver/console.h"
#include "driver/log.h"
#include "filebase/bbsfile.h"

namespace kelto {
namespace {

constexpr const char* kProgram = "KeltFind 0.98";
constexpr int kWrapColumn = 77;
constexpr int kSplitReach = 11;  // positions below the column that may take the cut
constexpr const char* kIndent = "                       ";  // name and size columns
constexpr size_t kIndentWidth = 23;
constexpr const char* kRule =
    "------------------------------------------------------------------------------\r";

// Big enough for the longest line the node fields allow: a file line is
// 13 + 1 + 11 + 1 + 254 + 1 characters; the wrapped rest adds the indent.
constexpr size_t kLineSize = 600;

inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Appends the lines of the header file, each ended in "\r". Lines are kept
// whole however long they are; a last line without a line end still gets one.
void AppendHeaderFile(char* buf, char** cursor) {
  // Only a regular file serves: a directory would open here but give no
  // line, and a FIFO could hold the run forever.
  int fd = OpenBbsFile(FieldText(settings.headerfile, sizeof settings.headerfile));
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    Out("■ Error opening headerfile\n");
    WriteLog('!', "Error opening headerfile");
    return;
  }
  std::string line;
  char piece[256];
  size_t n;
  auto finishLine = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line += '\r';
    AppendText(buf, cursor, line.c_str());
    line.clear();
  };
  while ((n = fread(piece, 1, sizeof piece, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      char c = piece[i];
      if (c == '\n') {
        finishLine();
      } else if (c != '\0') {  // a NUL would end the piece early
        line += c;
      }
    }
  }
  if (!line.empty()) finishLine();
  fclose(f);
}

// Appends one file line, wrapped at column 77 with a 23-blank indent.
void AppendFileLine(char* buf, char** cursor, const ResultFile& file) {
  char line[kLineSize];
  char rest[kLineSize];
  snprintf(line, sizeof line, "%-13.*s %8ld %.*s\r",
           static_cast<int>(FieldText(file.name, sizeof file.name).size()), file.name,
           static_cast<long>(file.size),
           static_cast<int>(FieldText(file.description, sizeof file.description).size()),
           file.description);
  while (static_cast<int>(strlen(line)) > kWrapColumn) {
    SplitAtBlank(line, kWrapColumn, rest);
    // A line of 78 characters with no blank to cut at is split on its own
    // "\r": its visible text fits already, so it goes out as it stands.
    if (rest[0] == '\0') break;
    size_t cut = strlen(line);
    line[cut] = '\r';
    line[cut + 1] = '\0';
    AppendText(buf, cursor, line);
    // The rest is at least 66 characters shorter than the line was, so the
    // indented rest always fits where the line was.
    size_t restLen = strlen(rest);
    memcpy(line, kIndent, kIndentWidth);
    memcpy(line + kIndentWidth, rest, restLen + 1);
  }
  AppendText(buf, cursor, line);
}

}  // namespace

void AppendText(char* buf, char** cursor, const char* piece) {
  size_t used = static_cast<size_t>(*cursor - buf);
  size_t len = strlen(piece);
  if (used + len + 1 > static_cast<size_t>(kMessageBufferSize)) return;
  memcpy(*cursor, piece, len + 1);
  *cursor += len;
}

void SplitAtBlank(char* line, int column, char* rest) {
  int len = static_cast<int>(strlen(line));
  if (len <= column) {
    rest[0] = '\0';
    return;
  }
  int cut = column;
  for (int p = column; p >= column - kSplitReach && p >= 0; --p) {
    if (IsBlankOrTab(line[p])) {
      cut = p;
      break;
    }
  }
  strcpy(rest, line + cut + 1);
  line[cut + 1] = '\0';
}

ResultArea* NewResultArea() { return new (std::nothrow) ResultArea{}; }
ResultFile* NewResultFile() { return new (std::nothrow) ResultFile{}; }

void FreeResults(ResultArea* areas) {
  while (areas) {
    ResultArea* nextArea = areas->next;
    for (ResultFile* f = areas->files; f;) {
      ResultFile* nextFile = f->next;
      delete f;
      f = nextFile;
    }
    delete areas;
    areas = nextArea;
  }
}

void ComposeMessage(ResultArea* areas, char* buf, uint16_t* length, const char* query,
                    int16_t files, const FindArea* findArea, const NewFilesArea* newFilesArea,
                    int32_t totalsize) {
  const bool reply = findArea != nullptr;
  char* cursor = buf;
  buf[0] = '\0';
  char line[kLineSize];

  if (settings.headerfile[0] != '\0') AppendHeaderFile(buf, &cursor);

  if (reply) {
    snprintf(line, sizeof line,
             "Your request, '%.*s' matches the following %d files/descriptions in our "
             "filebase.\r\r",
             static_cast<int>(strnlen(query ? query : "", 255)), query ? query : "", files);
  } else {
    snprintf(line, sizeof line, "The following %d new files where found on the BBS : \r", files);
  }
  AppendText(buf, &cursor, line);

  while (areas) {
    ResultArea* area = areas;
    snprintf(line, sizeof line, "\rArea %.*s : %.*s\r",
             static_cast<int>(FieldText(area->name, sizeof area->name).size()), area->name,
             static_cast<int>(FieldText(area->description, sizeof area->description).size()),
             area->description);
    AppendText(buf, &cursor, line);
    AppendText(buf, &cursor, kRule);
    while (area->files) {
      ResultFile* file = area->files;
      AppendFileLine(buf, &cursor, *file);
      area->files = file->next;
      delete file;
    }
    if (!reply) {
      snprintf(line, sizeof line, "%sTotal size of new files in this area : %ld\r", kRule,
               static_cast<long>(area->totalsize));
      AppendText(buf, &cursor, line);
    }
    areas = area->next;
    delete area;
  }

  if (reply && files >= settings.maxfinds) {
    snprintf(line, sizeof line,
             "\r\rThe search was stopped after %d files, there are probably more available.\r",
             files);
    AppendText(buf, &cursor, line);
  }

  if (reply) {
    AppendText(buf, &cursor, "\rThank you for using the Keltora File Finder.\r\r");
  } else {
    snprintf(line, sizeof line,
             "\r\rTotal size of all new files : %ld bytes.\r\rThis newfiles report was created "
             "with :\r\rThe Keltora File Finder. (The only NewFileAnnouncer where you can\r"
             "configure the minimum number of files for an announcement!)\r\r",
             static_cast<long>(totalsize));
    AppendText(buf, &cursor, line);
  }

  const NetAddress& a = reply ? findArea->address : newFilesArea->address;
  const int originLen = static_cast<int>(FieldText(settings.origin, sizeof settings.origin).size());
  if (a.point == 0) {
    snprintf(line, sizeof line, "--- %s\r * Origin: %.*s (%d:%d/%d)\r", kProgram, originLen,
             settings.origin, a.zone, a.net, a.node);
  } else {
    snprintf(line, sizeof line, "--- %s\r * Origin: %.*s (%d:%d/%d.%d)\r", kProgram, originLen,
             settings.origin, a.zone, a.net, a.node, a.point);
  }
  AppendText(buf, &cursor, line);

  *length = static_cast<uint16_t>(cursor - buf);
}

}  // namespace kelto
