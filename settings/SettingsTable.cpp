/*
 * Applies a settings row's limits and picks its integer default.
 */
#include "settings/SettingsTable.h"

#include <algorithm>

namespace quorvel {

int TSettingDef::Clamp(int value) const {
    // With limits 0 and 60, 75 becomes 60; with 0 and 0 it stays 75.
    return MinValue == MaxValue ? value : std::clamp(value, MinValue, MaxValue);
}

int TSettingDef::WindowDefaultFor(const TMonitor& place) const {
    switch (WindowDefault) {
        case TWindowDefault::PlaceLeft:
            return place.Left;
        case TWindowDefault::PlaceTop:
            return place.Top;
        case TWindowDefault::PlaceWidth:
            return place.Width;
        case TWindowDefault::PlaceHeight:
            return place.Height;
        default:
            // Fixed ends here, as does Background, whose row holds 0.
            return WindowValue;
    }
}

}  // namespace quorvel
