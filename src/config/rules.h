// The limits a find area's requests are answered under: the block's own
// values where it sets them, else the top level's, and with `filefindrules`
// never looser than the FILEFIND echoes allow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace kelto {

// The least term length and the oldest request age FILEFIND echoes allow.
constexpr int16_t kRulesMinTermLength = 3;
constexpr int16_t kRulesMaxRequestAge = 365;

struct FindLimits {
  int16_t minsubs = 2;
  int16_t minwild = 2;
  int16_t maxfinds = 50;
  int16_t maxrequestage = 0;  // days; 0: no limit
};

FindLimits LimitsOf(const FindArea& area, const Config& config);

// Whether `term` is one of the stop words of the top level or of the area,
// compared without regard to ASCII case (a leading "/" is no part of it).
bool IsSkipWord(std::string_view term, const FindArea& area, const Config& config);

// Whether replies and announcements carry MSGID lines: `msgid`, or for
// replies `filefindrules` too.
inline bool RepliesCarryMsgId(const Config& config) { return config.msgid || config.filefindrules; }

// The download URL of a find or new-files area's block, else the top level's.
inline const std::string& DownloadUrlOf(const std::string& blockUrl, const Config& config) {
  return blockUrl.empty() ? config.downloadurl : blockUrl;
}

}  // namespace kelto
