#pragma once

#include <string>
#include <string_view>

#include "system/Screens.h"

namespace quorvel {

// How a setting is stored: a REG_DWORD or a REG_SZ.
enum class TSettingType { Integer, Text };

// What the program takes for a setting that is not stored.
enum class TWindowDefault {
    Fixed,        // WindowValue, or TextValue for a text
    PlaceLeft,    // the default place (DefaultWindowPlace): its left edge
    PlaceTop,     // its top edge
    PlaceWidth,   // its width
    PlaceHeight,  // its height
    Background,   // DefaultBackgroundPath()
};

// One setting: a value of the settings key, and how the program (the window, the feed, the status server) and
// the preferences dialog treat it.
struct TSettingDef {
    const char* Name;
    TSettingType Type;
    TWindowDefault WindowDefault;
    int WindowValue;        // the program's default for an integer when WindowDefault is Fixed
    const char* TextValue;  // the program's default for a text when WindowDefault is Fixed
    bool InDialog;          // the preferences dialog shows it and its Save writes it
    int DialogValue;        // the dialog field's design value, kept when nothing can be read
    int MinValue;           // the dialog field's limits; equal limits mean none
    int MaxValue;

    // The value within the limits, when there are any.
    int Clamp(int value) const;
    // The window's default for an integer setting, given the default place.
    int WindowDefaultFor(const TMonitor& place) const;
};

// Every setting, the dialog's in the order the window reads them. "NumberRows" has two defaults on purpose: with
// nothing stored the window chooses the row count itself (0), while the dialog's field starts at 2, its design
// value, so a Save without a change stores 2. A new setting is one more row.
// clang-format off
inline constexpr TSettingDef kSettings[] = {
    // name          type                   program's default            integer text         dialog dialog min max
    {"SetX",          TSettingType::Integer, TWindowDefault::PlaceLeft,   0,      "",          true,  0,     0,  0},
    {"SetY",          TSettingType::Integer, TWindowDefault::PlaceTop,    0,      "",          true,  0,     0,  0},
    {"SetWidth",      TSettingType::Integer, TWindowDefault::PlaceWidth,  0,      "",          true,  0,     0,  0},
    {"SetHeight",     TSettingType::Integer, TWindowDefault::PlaceHeight, 0,      "",          true,  0,     0,  0},
    {"BackgroundBMP", TSettingType::Text,    TWindowDefault::Background,  0,      "",          true,  0,     0,  0},
    {"NumberRows",    TSettingType::Integer, TWindowDefault::Fixed,       0,      "",          true,  2,     0,  60},
    {"AutoHideTime",  TSettingType::Integer, TWindowDefault::Fixed,       180,    "",          true,  180,   0,  3600},
    // The monitor chosen with "Show on"; empty or missing, the place values decide.
    {"SetMonitor",    TSettingType::Text,    TWindowDefault::Fixed,       0,      "",          false, 0,     0,  0},
    // The one local address the feed listens on, and the senders it hears; empty, every address and everyone.
    {"FeedAddress",   TSettingType::Text,    TWindowDefault::Fixed,       0,      "",          false, 0,     0,  0},
    {"FeedSenders",   TSettingType::Text,    TWindowDefault::Fixed,       0,      "",          false, 0,     0,  0},
    // The multicast group the feed listens to; empty, none.
    {"FeedGroup",     TSettingType::Text,    TWindowDefault::Fixed,       0,      "",          false, 0,     0,  0},
    // The status server's port (0: no server) and the local address it listens on.
    {"StatusPort",    TSettingType::Integer, TWindowDefault::Fixed,       0,      "",          false, 0,     0,  0},
    {"StatusAddress", TSettingType::Text,    TWindowDefault::Fixed,       0,      "127.0.0.1", false, 0,     0,  0},
    // The clients the status server serves; empty, every client that reaches its address.
    {"StatusClients", TSettingType::Text,    TWindowDefault::Fixed,       0,      "",          false, 0,     0,  0},
};
// clang-format on

// The row of the setting with the name; a name that has none does not compile.
consteval const TSettingDef& SettingNamed(std::string_view name) {
    for (const TSettingDef& setting : kSettings) {
        if (name == setting.Name)
            return setting;
    }
    throw "no such setting";
}

inline constexpr const TSettingDef& kSetX = SettingNamed("SetX");
inline constexpr const TSettingDef& kSetY = SettingNamed("SetY");
inline constexpr const TSettingDef& kSetWidth = SettingNamed("SetWidth");
inline constexpr const TSettingDef& kSetHeight = SettingNamed("SetHeight");
inline constexpr const TSettingDef& kBackgroundBMP = SettingNamed("BackgroundBMP");
inline constexpr const TSettingDef& kNumberRows = SettingNamed("NumberRows");
inline constexpr const TSettingDef& kAutoHideTime = SettingNamed("AutoHideTime");
inline constexpr const TSettingDef& kSetMonitor = SettingNamed("SetMonitor");
inline constexpr const TSettingDef& kFeedAddress = SettingNamed("FeedAddress");
inline constexpr const TSettingDef& kFeedSenders = SettingNamed("FeedSenders");
inline constexpr const TSettingDef& kFeedGroup = SettingNamed("FeedGroup");
inline constexpr const TSettingDef& kStatusPort = SettingNamed("StatusPort");
inline constexpr const TSettingDef& kStatusAddress = SettingNamed("StatusAddress");
inline constexpr const TSettingDef& kStatusClients = SettingNamed("StatusClients");

}  // namespace quorvel
