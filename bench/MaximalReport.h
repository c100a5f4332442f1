#pragma once

#include <string>

namespace quorvel::bench {

// The texts of a scoreboard report of six columns (player, club, played, points, a share and its bar over two
// columns): what changes from one use to another, the rest is shared.
struct TScoreTexts {
    int Panels = 12;
    // Body rows of the first panel, and how many more each further panel has.
    int FirstRows = 40;
    int MoreRowsPerPanel = 0;
    // Title of a panel, from its index and the variant.
    std::string (*Title)(int panel, int variant) = nullptr;
    // Player and club of a row: place counts the rows of all panels (40 per panel), seed is place shifted by
    // the variant.
    std::string (*Player)(int place, int seed) = nullptr;
    std::string (*Club)(int place, int seed, int row) = nullptr;
};

// A report message of the texts: long titles, names that split into two lines, large numbers that get
// thousands separators, percentages as bar values over two columns. variant shifts every number, as a new
// round of scores would.
inline std::string ScoreReport(const TScoreTexts& texts, int variant) {
    std::string message = "DISPLAYREPORTS";
    for (int panel = 0; panel < texts.Panels; ++panel) {
        message += ",clWhite,clNavy,clWhite,$02FFFFE0,\"";
        message += texts.Title(panel, variant);
        message += "\",\"Player,Club,Played,Points,Share,\"\"Share bar\"\"\",\"left,left,right,right,center,left\"";
        for (int row = 0; row < texts.FirstRows + panel * texts.MoreRowsPerPanel; ++row) {
            const int place = panel * 40 + row;
            const int seed = place + variant * 997;
            // Appended piece by piece: GCC 12 warns falsely on a literal plus a temporary string.
            message += ",\"";
            message += texts.Player(place, seed);
            message += "\",clNone,-1,\"";
            message += texts.Club(place, seed, row);
            message += "\",clNone,-1,";
            message += std::to_string(30 + seed % 9);
            message += ",clNone,-1,";
            message += std::to_string(1000 + seed * 7919 % 9000000);
            message += row == 0 ? ",clYellow,-1," : ",clNone,-1,";
            message += std::to_string(seed * 37 % 100);
            message += ".";
            message += std::to_string(seed % 10);
            message += "%,clNone,4,\"\",clNone,4,EOREOR";
        }
        message += ",EOTEOT";
    }
    return message + ",EOSEOS";
}

// The largest report a scoreboard shows: 12 panels of 40 rows x 6 columns.
inline std::string MaximalReport(int variant = 0) {
    TScoreTexts texts;
    texts.Title = [](int panel, int) {
        return "Northern Counties Invitational League, Division " + std::to_string(panel + 1) +
               " standings after round 38";
    };
    texts.Player = [](int place, int) { return "Player " + std::to_string(place) + " van der Berg"; };
    texts.Club = [](int place, int, int) { return "Riverside Rovers FC " + std::to_string(place % 17); };
    return ScoreReport(texts, variant);
}

}  // namespace quorvel::bench
