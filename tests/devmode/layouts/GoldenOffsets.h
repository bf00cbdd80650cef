/*
 * Holds the expected position and width of each one-value feature as literal numbers, one table
 * per DEVMODE form. Rows are found by feature id, and the same id can sit at a different place, or
 * have a different width, in each table. Offsets are built from a shared record base plus a
 * distance inside the record, so changing a base moves the rows that use it. The distances are not
 * taken from the structs with offsetof, so a changed struct leaves them as they are and the two
 * can be compared.
 */
#pragma once
// The offsets of the one-value features in the three DEVMODE types, written from the
// record layouts the drivers exchange: the place and width of each field in a scratch
// DEVMODE.
#include <cstddef>

// Where the records start in a scratch DEVMODE.
constexpr size_t kCore = 220;                 // PSDRVEXTRA, UNIDRVEXTRA, UNIDEVMODE
// Comes to 944: the 220 bytes of the public DEVMODEW, then 724 bytes of core private data before
// the OEM record.
constexpr size_t kPsOem = 220 + 724;          // OEMDEV, PostScript form
// Comes to 792, so equal distances inside the two OEM records still land 152 bytes apart in the
// whole DEVMODE.
constexpr size_t kPclOem = 220 + 572;         // OEMDEV, PCL form

struct Golden
{
    int nId;
    // Already includes the base, so nothing more is added to it: id 7 in the PostScript table is
    // 944 + 1434 = 2378. Many offsets are odd, even for wider fields, so values need a bytewise
    // copy rather than a cast pointer.
    size_t nOffset;   // in the whole DEVMODE
    // In bytes: 1, 2 or 4. It belongs to the row, not the id: id 11 takes 4 bytes in both plug-in
    // tables but 2 in the Unidrv one.
    size_t nWidth;
};

// One-value features of the PostScript plug-in.
inline const Golden kPsGolden[] = {
    { 7, kPsOem + 1434, 2 },    { 11, kPsOem + 251, 4 },    { 14, kPsOem + 1444, 2 },  { 17, kPsOem + 1145, 2 },
    { 22, kPsOem + 1452, 2 },   { 25, kPsOem + 238, 4 },    { 31, kPsOem + 1440, 2 },  { 32, kPsOem + 249, 2 },
    { 42, kPsOem + 1151, 1 },   { 45, kPsOem + 1143, 2 },   { 46, kPsOem + 1485, 2 },  { 48, kCore + 132, 4 },
    { 51, kPsOem + 1442, 2 },   { 52, kPsOem + 1149, 2 },   { 53, kPsOem + 2140, 1 },  { 54, kPsOem + 1446, 2 },
    { 55, kPsOem + 1448, 2 },   { 98, kPsOem + 1436, 2 },   { 103, kPsOem + 1152, 2 }, { 104, kCore + 124, 4 },
    { 107, kPsOem + 1454, 2 },  { 108, kPsOem + 1470, 2 },  { 109, kPsOem + 1472, 2 }, { 110, kPsOem + 1474, 2 },
    { 111, kPsOem + 1476, 2 },  { 114, kPsOem + 1456, 2 },  { 115, kPsOem + 1458, 2 }, { 116, kPsOem + 1460, 2 },
    { 117, kPsOem + 1462, 2 },  { 118, kPsOem + 1468, 2 },  { 119, kPsOem + 1438, 2 }, { 122, kCore + 140, 4 },
    { 125, kPsOem + 1483, 1 },  { 126, kPsOem + 1147, 2 },  { 127, kPsOem + 1480, 1 }, { 128, kPsOem + 1569, 1 },
    { 130, kPsOem + 1568, 1 },  { 135, kPsOem + 1553, 1 },  { 137, kPsOem + 1552, 1 }, { 138, kPsOem + 1551, 1 },
    { 144, kPsOem + 1594, 1 },  { 145, kPsOem + 2145, 2 },  { 146, kPsOem + 4547, 2 }, { 147, kPsOem + 4550, 1 },
    { 148, kPsOem + 4551, 1 },  { 149, kPsOem + 4552, 1 },  { 150, kPsOem + 4553, 1 }, { 152, kPsOem + 4557, 1 },
    { 153, kPsOem + 4560, 1 },  { 154, kPsOem + 4558, 1 },  { 155, kPsOem + 4561, 1 }, { 156, kPsOem + 4559, 1 },
};

// The OEM record matches the PostScript form up to distance 1436 for the ids both list, then
// drifts: id 31 is at 1438 here but at 1440 there, where id 119 takes the two bytes before it.
// Only id 48 lies in the core record.
inline const Golden kPclGolden[] = {
    { 7, kPclOem + 1434, 2 },   { 11, kPclOem + 251, 4 },   { 14, kPclOem + 1442, 2 },  { 17, kPclOem + 1145, 2 },
    { 22, kPclOem + 1448, 2 },  { 25, kPclOem + 238, 4 },   { 31, kPclOem + 1438, 2 },  { 32, kPclOem + 249, 2 },
    { 42, kPclOem + 1151, 1 },  { 45, kPclOem + 1143, 2 },  { 46, kPclOem + 2506, 2 },  { 48, kCore + 20, 4 },
    { 50, kPclOem + 2500, 2 },  { 51, kPclOem + 1440, 2 },  { 52, kPclOem + 1149, 2 },  { 53, kPclOem + 3167, 1 },
    { 54, kPclOem + 1444, 2 },  { 98, kPclOem + 1436, 2 },  { 100, kPclOem + 2574, 2 }, { 103, kPclOem + 1152, 2 },
    { 125, kPclOem + 2504, 1 }, { 126, kPclOem + 1147, 2 }, { 127, kPclOem + 2573, 1 }, { 128, kPclOem + 2593, 1 },
    { 130, kPclOem + 2592, 1 }, { 135, kPclOem + 2572, 1 }, { 137, kPclOem + 2503, 1 }, { 138, kPclOem + 2502, 1 },
    { 140, kPclOem + 2576, 2 }, { 144, kPclOem + 2619, 1 }, { 145, kPclOem + 3170, 2 }, { 146, kPclOem + 3172, 2 },
};

// Every row counts from kCore, as there is no separate OEM record. Id order is not byte order: ids
// 152 to 156 sit at 3123, 3126, 3124, 3127 and 3125. The furthest field, id 125, ends at 220 +
// 3334 = 3554, so a scratch buffer must be at least that long.
inline const Golden kUniGolden[] = {
    { 7, kCore + 102, 2 },    { 8, kCore + 3303, 1 },   { 11, kCore + 3312, 2 },  { 14, kCore + 3202, 2 },
    { 17, kCore + 2311, 2 },  { 18, kCore + 3305, 1 },  { 19, kCore + 3306, 1 },  { 20, kCore + 3304, 1 },
    { 21, kCore + 3246, 2 },  { 22, kCore + 2283, 2 },  { 25, kCore + 3281, 2 },  { 27, kCore + 2297, 2 },
    { 31, kCore + 3249, 1 },  { 32, kCore + 1268, 2 },  { 37, kCore + 110, 2 },   { 40, kCore + 90, 2 },
    { 41, kCore + 2373, 2 },  { 42, kCore + 1196, 2 },  { 45, kCore + 106, 2 },   { 46, kCore + 2375, 2 },
    { 48, kCore + 1188, 2 },  { 50, kCore + 2445, 2 },  { 51, kCore + 2279, 2 },  { 52, kCore + 3316, 2 },
    { 53, kCore + 3049, 1 },  { 54, kCore + 3327, 1 },  { 55, kCore + 3328, 1 },  { 98, kCore + 94, 2 },
    { 100, kCore + 642, 2 },  { 103, kCore + 2601, 2 }, { 125, kCore + 3333, 1 }, { 126, kCore + 2317, 2 },
    { 127, kCore + 2928, 1 }, { 128, kCore + 2996, 1 }, { 130, kCore + 3003, 1 }, { 135, kCore + 3326, 1 },
    { 137, kCore + 2927, 1 }, { 138, kCore + 2926, 1 }, { 144, kCore + 3119, 1 }, { 145, kCore + 3055, 2 },
    { 146, kCore + 3057, 2 }, { 147, kCore + 3060, 1 }, { 148, kCore + 3061, 1 }, { 149, kCore + 3062, 1 },
    { 150, kCore + 3063, 1 }, { 152, kCore + 3123, 1 }, { 153, kCore + 3126, 1 }, { 154, kCore + 3124, 1 },
    { 155, kCore + 3127, 1 }, { 156, kCore + 3125, 1 }, { 182, kCore + 2603, 2 },
};

