/*
 * Each call works out its answer afresh from the area's block and the top level, and keeps no
 * state.
 */
#include "config/rules.h"

#include <algorithm>

#include "common/text.h"

namespace kelto {

FindLimits LimitsOf(const FindArea& area, const Config& config) {
  FindLimits l;
  l.minsubs = area.minsubs.value_or(config.minsubs);
  l.minwild = area.minwild.value_or(config.minwild);
  l.maxfinds = area.maxfinds.value_or(config.maxfinds);
  // A block's own 0 counts as set, so it overrides a top-level 30.
  l.maxrequestage = area.maxrequestage.value_or(config.maxrequestage);
  if (config.filefindrules) {
    l.minsubs = std::max(l.minsubs, kRulesMinTermLength);
    l.minwild = std::max(l.minwild, kRulesMinTermLength);
    // 0 has to be tested by itself, since a plain minimum would keep it as no limit: 0 and 400
    // become 365, 30 stays.
    if (l.maxrequestage == 0 || l.maxrequestage > kRulesMaxRequestAge) l.maxrequestage = kRulesMaxRequestAge;
  }
  return l;
}

bool IsSkipWord(std::string_view term, const FindArea& area, const Config& config) {
  if (term.starts_with('/')) term.remove_prefix(1);
  // A lone "/" is empty by now and matches nothing.
  if (term.empty()) return false;
  auto same = [&](const std::string& w) { return EqualNoCase(w, term); };
  return std::any_of(config.skipwords.begin(), config.skipwords.end(), same) ||
         std::any_of(area.skipwords.begin(), area.skipwords.end(), same);
}

}  // namespace kelto
