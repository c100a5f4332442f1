#pragma once

#include <string>

namespace quorvel {

// The folder that holds the program's own files (IMGs/...), with a trailing separator: the program's own
// folder where it holds them (the build tree, or a program folder copied as a whole), else the shared data
// folder of an installed program (<prefix>/share/quorvel/ for a program in <prefix>/bin).
std::string ProgramFolder();

// The default background picture: the program folder's IMGs/Background.bmp.
std::string DefaultBackgroundPath();

}  // namespace quorvel
