#pragma once

#include <string>

#include "system/Screens.h"

namespace quorvel {

// How a setting is stored: a REG_DWORD or a REG_SZ.
enum class TSettingType { Integer, Text };

// What the main window takes for a setting that is not stored.
enum class TWindowDefault {
    Fixed,        // WindowValue
    PlaceLeft,    // the default place (DefaultWindowPlace): its left edge
    PlaceTop,     // its top edge
    PlaceWidth,   // its width
    PlaceHeight,  // its height
    Background,   // DefaultBackgroundPath()
};

// One setting: a value of the settings key, and how the window and the preferences dialog treat it.
struct TSettingDef {
    const char* Name;
    TSettingType Type;
    TWindowDefault WindowDefault;
    int WindowValue;  // the window's default when WindowDefault is Fixed
    int DialogValue;  // the dialog field's design value, kept when nothing can be read
    int MinValue;     // the dialog field's limits; equal limits mean none
    int MaxValue;

    // The value within the limits, when there are any.
    int Clamp(int value) const;
    // The window's default for an integer setting, given the default place.
    int WindowDefaultFor(const TMonitor& place) const;
};

// The settings, in the order the window reads them. "NumberRows" has two defaults on purpose: with nothing
// stored the window chooses the row count itself (0), while the dialog's field starts at 2, its design
// value, so a Save without a change stores 2.
// clang-format off
inline constexpr TSettingDef kSettings[] = {
    // name          type                   window default               window dialog min max
    {"SetX",          TSettingType::Integer, TWindowDefault::PlaceLeft,   0,     0,     0,  0},
    {"SetY",          TSettingType::Integer, TWindowDefault::PlaceTop,    0,     0,     0,  0},
    {"SetWidth",      TSettingType::Integer, TWindowDefault::PlaceWidth,  0,     0,     0,  0},
    {"SetHeight",     TSettingType::Integer, TWindowDefault::PlaceHeight, 0,     0,     0,  0},
    {"BackgroundBMP", TSettingType::Text,    TWindowDefault::Background,  0,     0,     0,  0},
    {"NumberRows",    TSettingType::Integer, TWindowDefault::Fixed,       0,     2,     0,  60},
    {"AutoHideTime",  TSettingType::Integer, TWindowDefault::Fixed,       180,   180,   0,  3600},
};
// clang-format on
inline constexpr const TSettingDef& kSetX = kSettings[0];
inline constexpr const TSettingDef& kSetY = kSettings[1];
inline constexpr const TSettingDef& kSetWidth = kSettings[2];
inline constexpr const TSettingDef& kSetHeight = kSettings[3];
inline constexpr const TSettingDef& kBackgroundBMP = kSettings[4];
inline constexpr const TSettingDef& kNumberRows = kSettings[5];
inline constexpr const TSettingDef& kAutoHideTime = kSettings[6];

}  // namespace quorvel
