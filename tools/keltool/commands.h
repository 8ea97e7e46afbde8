// The commands of keltool. Each takes the arguments after its own name and
// returns the exit status.
#pragma once

namespace keltool {

int CmdAreas(int argc, char** argv);  // AREA.DAT from a text description
int CmdMsg(int argc, char** argv);    // list, show and post messages
int CmdFiles(int argc, char** argv);  // compile FILES.BBS into FILES.DAT/FILES.DMP

}  // namespace keltool
