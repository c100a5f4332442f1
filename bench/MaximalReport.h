#pragma once

#include <string>

namespace quorvel::bench {

// 12 panels of 40 rows x 6 columns: long titles, names that split into two lines, large numbers that get
// thousands separators, percentages as bar values over two columns.
// variant shifts every number, as a new round of scores would.
inline std::string MaximalReport(int variant = 0) {
    std::string message = "DISPLAYREPORTS";
    for (int panel = 0; panel < 12; ++panel) {
        message += ",clWhite,clNavy,clWhite,$02FFFFE0,\"Northern Counties Invitational League, Division ";
        message += std::to_string(panel + 1);
        message += " standings after round 38\"";
        message += ",\"Player,Club,Played,Points,Share,\"\"Share bar\"\"\",\"left,left,right,right,center,left\"";
        for (int row = 0; row < 40; ++row) {
            const int place = panel * 40 + row;
            const int seed = place + variant * 997;
            // Appended piece by piece: GCC 12 warns falsely on a literal plus a temporary string.
            message += ",\"Player ";
            message += std::to_string(place);
            message += " van der Berg\",clNone,-1,\"Riverside Rovers FC ";
            message += std::to_string(place % 17);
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

}  // namespace quorvel::bench
