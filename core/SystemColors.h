#pragma once

#include "core/Color.h"

namespace quorvel {

// The colour of a system colour index (0 to 30) in the classic Windows Standard scheme, as a plain
// colour; 0 (black) for any other index.
TColor GetSysColor(int index);

// Makes a colour concrete: a system colour ($80000000 + index) becomes its value in the scheme; every
// other colour is returned unchanged.
TColor ColorToRGB(TColor color);

}  // namespace quorvel
