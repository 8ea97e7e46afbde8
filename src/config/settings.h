// The configuration records that the control file Kelto.Ctl fills. Field
// names are the control-file keywords that set them. Text fields are fixed
// and NUL-terminated; numbers are signed 16-bit unless said otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace kelto {

struct NetAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
};

// Message-base area type codes as given to MsgOpenArea.
constexpr uint8_t kTypeMsg = 0x01;
constexpr uint8_t kTypeSquish = 0x02;
constexpr uint8_t kTypeEcho = 0x80;

// A named area-pattern list (a `group` line).
struct AreaGroup {
  char name[10] = {};
  std::string areapatterns;  // owned; FindArea/NewFilesArea refer to it
  AreaGroup* next = nullptr;
};

// Where a reply goes.
constexpr uint8_t kReplyInArea = 1;
constexpr uint8_t kReplyNetmail = 2;
constexpr uint8_t kReplyToReplyArea = 3;

// A message area watched for file-find requests (a `findarea` block).
struct FindArea {
  char name[48] = {};
  char basename[80] = {};
  uint8_t msgtype = kTypeMsg | kTypeEcho;
  NetAddress address;
  char replyarea[80] = {};
  uint8_t replyatype = 0;
  uint8_t replymode = kReplyInArea;
  const char* areapatterns = nullptr;  // none: every file area
  FindArea* next = nullptr;
};

// A message area that receives new-files announcements (a `newfilesarea` block).
struct NewFilesArea {
  char basename[80] = {};
  uint8_t msgtype = kTypeMsg | kTypeEcho;
  NetAddress address;
  int16_t minfiles = 1;
  int32_t timestamp = 0;
  const char* areapatterns = nullptr;  // none: every file area
  NewFilesArea* next = nullptr;
};

constexpr int kMaxSkipNames = 10;

struct Settings {
  char areafile[80];
  char headerfile[80];
  int16_t maxseclevel;
  int16_t maxfinds;
  int16_t minwild;
  int16_t minsubs;
  char netmail[80];
  uint8_t netmailtype;
  AreaGroup* groups;
  FindArea* findareas;
  char origin[50];
  int16_t maxrequestage;
  int16_t defaultage;
  NewFilesArea* newfilesareas;
  char newfilefrom[36];
  char newfileto[36];
  char newfilesubject[36];
  int16_t skipnamecount;
  char skipname[kMaxSkipNames][14];
  int16_t newfilelistage;
  char filelistheader[80];
  bool killsent;
  bool replaceextension;
  bool skiplocal;
  bool dontallowfuture;
  bool replywithquery;
};

// The process-wide settings, filled once by LoadConfiguration.
extern Settings settings;

// Every field to its default (the lists empty; nothing is freed).
void SetDefaults(Settings& s);

}  // namespace kelto
