// icon.cpp - the window icon as a character table and its palette.
#include "assets/icon.h"

// ' ' clear, 'o' rim, '#' disc, 'r' ring, 'R' bright ring edge, 'h' hub.
const char IconArt[ICON_SIZE][ICON_SIZE + 1] = {
    "                                ", // 0
    "           ooo####ooo           ", // 1
    "        oo############oo        ", // 2
    "       o################o       ", // 3
    "      o#####rrrrrrrr#####o      ", // 4
    "     o####rrrrrrrrrrrr####o     ", // 5
    "    o###rrrrrRRRRRRrrrrr###o    ", // 6
    "   o###rrrrRR######RRrrrr###o   ", // 7
    "  o###rrrRR##########RRrrr###o  ", // 8
    "  o###rrRR############RRrr###o  ", // 9
    "  ###rrrR##############Rrrr###  ", // 10
    " o###rrR################Rrr###o ", // 11
    " o##rrrR######hhhh######Rrrr##o ", // 12
    " o##rrR######hhoohh######Rrr##o ", // 13
    " ###rrR#####hho  ohh#####Rrr### ", // 14
    " ###rrR#####ho    oh#####Rrr### ", // 15
    " ###rrR#####ho    oh#####Rrr### ", // 16
    " ###rrR#####hho  ohh#####Rrr### ", // 17
    " o##rrR######hhoohh######Rrr##o ", // 18
    " o##rrrR######hhhh######Rrrr##o ", // 19
    " o###rrR################Rrr###o ", // 20
    "  ###rrrR##############Rrrr###  ", // 21
    "  o###rrRR############RRrr###o  ", // 22
    "  o###rrrRR##########RRrrr###o  ", // 23
    "   o###rrrrRR######RRrrrr###o   ", // 24
    "    o###rrrrrRRRRRRrrrrr###o    ", // 25
    "     o####rrrrrrrrrrrr####o     ", // 26
    "      o#####rrrrrrrr#####o      ", // 27
    "       o################o       ", // 28
    "        oo############oo        ", // 29
    "           ooo####ooo           ", // 30
    "                                ", // 31
};

// One palette entry: a character of the art and its colour.
struct IconColour {
    char key;        // character in IconArt
    uint8_t rgba[4]; // red, green, blue, alpha
};

// The palette; characters not listed are clear.
static const IconColour IconPalette[] = {
    {'o', {24, 20, 22, 255}},    // rim: near-black edge of the disc
    {'#', {40, 34, 38, 255}},    // disc: dark grey with a warm tint
    {'r', {150, 16, 20, 255}},   // ring: deep red
    {'R', {224, 40, 36, 255}},   // ring edge: bright red
    {'h', {120, 112, 116, 255}}, // hub: light grey
};

void IconColourOf(char key, uint8_t* rgba) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
    for (const IconColour& colour : IconPalette) {
        if (colour.key == key) {
            for (int c = 0; c < 4; c++) rgba[c] = colour.rgba[c];
        }
    }
}

// Expands the character table through the palette.
void BuildIconPixels(uint8_t* rgba) {
    for (int y = 0; y < ICON_SIZE; y++) {
        for (int x = 0; x < ICON_SIZE; x++) {
            IconColourOf(IconArt[y][x], rgba + (y * ICON_SIZE + x) * 4);
        }
    }
}
