// The time stamp file KELTO.NFA: 84-byte records, path and stamp.
#pragma once

namespace kelto {

void ReadTimeStamps();
void WriteTimeStamps();

}  // namespace kelto
