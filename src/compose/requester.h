// The address a reply to a request goes back to: the requester's address as
// FidoNet carries it. A tosser stores no origin address in the header of
// echomail, so the header alone would send netmail replies to net 0.
#pragma once

#include <optional>
#include <string_view>

#include "msgbase/area_type.h"
#include "msgbase/message_area.h"

namespace kelto {

// "zone:net/node[.point][@domain]" or "net/node[.point]" (zone 0, to be
// filled in), an old "domain#" prefix allowed; every number 0..32767.
// Nothing for any other text.
std::optional<NetAddress> ParseNetAddress(std::string_view text);

// The requester's address: the origin address of the request's MSGID, else
// the last address of its Origin line, else the header's origin (its zone
// and point as the message base read them, INTL/FMPT in a *.MSG area). A
// missing zone is `ownZone`. Nothing when none of them is usable: an
// address with net and node 0 is none (tossed echomail has that header).
std::optional<NetAddress> RequesterAddress(const StoredMessage& request, int16_t ownZone);

}  // namespace kelto
