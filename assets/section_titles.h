// section_titles.h - the names of the twelve parts of the track, in order.
// Shown as "NN. title" above the scene; at most 63 characters each.
#pragma once

inline constexpr char SectionTitles[12][64] = {
    "Lamplight on the Ledger",       // 1
    "Clerks of the Low Drone",       // 2
    "Ink in the Undertow",           // 3
    "Paper Lanterns Falling",        // 4
    "Stamp, File, Repeat",           // 5
    "The Quiet Registry",            // 6
    "Brindled Static",               // 7
    "Night Shift at the Archive",    // 8
    "Margins",                       // 9
    "Carbon Copies of the Sea",      // 10
    "The Long Signature Dissolving", // 11
    "Closing Time",                  // 12
};
