// The finder's outside input: a request subject (split into terms and
// searched for) and the texts of result nodes (composed into a reply).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "finder/composer.h"
#include "finder/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    kelto::SetDefaults(kelto::settings);
    kelto::settings.minwild = 0;
    kelto::settings.minsubs = 0;
    return freopen("/dev/null", "w", stdout) != nullptr;  // the search's progress lines
  }();
  (void)ready;
  std::string request(reinterpret_cast<const char*>(data), size);

  uint16_t pos = 0;
  char term[256];
  int terms = 0;
  while (kelto::NextQueryTerm(request.c_str(), &pos, term) && ++terms < 100000) {
    if (strlen(term) > 255) __builtin_trap();
  }

  kelto::FindArea find;
  int16_t count = 0;
  kelto::FreeResults(kelto::SearchFiles(request.c_str(), &count, find));

  // Node fields filled to their last byte, without NUL.
  kelto::ResultArea* area = kelto::NewResultArea();
  kelto::ResultFile* file = kelto::NewResultFile();
  area->files = file;
  for (size_t i = 0; i < sizeof area->name; ++i) area->name[i] = size ? data[i % size] : 'a';
  for (size_t i = 0; i < sizeof area->description; ++i)
    area->description[i] = size ? data[(i * 7) % size] : 'b';
  for (size_t i = 0; i < sizeof file->name; ++i) file->name[i] = size ? data[(i * 3) % size] : 'c';
  for (size_t i = 0; i < sizeof file->description; ++i)
    file->description[i] = size ? static_cast<char>(data[(i * 5) % size] | 1) : ' ';
  file->size = static_cast<int32_t>(size * 2654435761u);
  std::vector<char> buf(kelto::kMessageBufferSize);
  uint16_t length = 0;
  kelto::ComposeMessage(area, buf.data(), &length, request.c_str(), 1, &find, nullptr, 0);
  if (length >= kelto::kMessageBufferSize || strlen(buf.data()) != length) __builtin_trap();
  return 0;
}
