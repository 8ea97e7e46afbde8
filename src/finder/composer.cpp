#include "finder/composer.h"

namespace kelto {

// Placeholder until the composer lands.
void AppendText(char*, char**, const char*) {}
void SplitAtBlank(char*, int, char* rest) { rest[0] = 0; }
void ComposeMessage(ResultArea*, char* buf, uint16_t* length, const char*, int16_t,
                    const FindArea*, const NewFilesArea*, int32_t) {
  buf[0] = 0;
  *length = 0;
}
void FreeResults(ResultArea*) {}

}  // namespace kelto
