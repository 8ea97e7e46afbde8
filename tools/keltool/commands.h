// The commands of keltool. Each takes the arguments after its own name and
// returns the exit status.
#pragma once

namespace keltool {

int CmdAreas(int argc, char** argv);  // AREA.DAT from a text description
int CmdMsg(int argc, char** argv);    // list, show and post messages
int CmdFiles(int argc, char** argv);  // compile FILES.BBS into FILES.DAT/FILES.DMP

// For a command of one subcommand that takes two arguments ("areas build
// DESCRIPTION AREA.DAT"): 0 when the arguments fit; else 2, after a line
// that names what was wrong and the command's usage on standard error.
int CheckTwoArguments(const char* command, const char* sub, const char* first, const char* second, int argc,
                      char** argv);

}  // namespace keltool
