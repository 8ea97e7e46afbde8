// Placeholder until the message-base layer lands.
#include "msgbase/msgapi.h"

namespace kelto {

int MsgInitLibrary(LibrarySetup*) { return 0; }
int MsgCloseLibrary() { return 0; }
AreaHandle* MsgOpenArea(const char*, int, int) { return nullptr; }
int MsgCloseArea(AreaHandle*) { return -1; }
int32_t MsgGetHighMsg(AreaHandle*) { return -1; }
uint32_t MsgNumberToId(AreaHandle*, uint32_t) { return 0; }
uint32_t MsgIdToNumber(AreaHandle*, uint32_t, int) { return 0; }
MsgHandle* MsgOpenMsg(AreaHandle*, int, uint32_t) { return nullptr; }
int32_t MsgReadMsg(MsgHandle*, MsgHeader*, uint32_t, uint32_t, char*, uint32_t, char*) { return -1; }
int MsgWriteMsg(MsgHandle*, int, const MsgHeader*, const char*, uint32_t, uint32_t, uint32_t,
                const char*) {
  return -1;
}
int MsgCloseMsg(MsgHandle*) { return -1; }
int32_t MsgGetTextLen(MsgHandle*) { return -1; }
int32_t MsgGetCtrlLen(MsgHandle*) { return -1; }

}  // namespace kelto
