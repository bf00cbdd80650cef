#pragma once
// The feature map of one plug-in DEVMODE: its feature rows, the fields of its OEM block
// behind the shared rules, and the few fields of its own rules that the two forms keep
// in different places.
#include "devmode/layouts/FeatureMap.h"

struct PluginFeatureMap
{
    const FeatureRow* pRows;
    size_t nRows;
    RecordFields fields;               // in the OEM block
    // The OEM block's own fields, kNoField where the form has none.
    unsigned short jBlackOptimization;
    unsigned short bEnhBooklet;        // the package prints the booklet itself
    unsigned short iRotate;
    unsigned short dwAvailableMemory;
    // The core record's fields.
    unsigned short offFlags;
    unsigned short offLayout;
    unsigned short offNupDirection;
    unsigned short offNupBorderFlags;
    unsigned short offBookletFlags;
    unsigned short offCustomSize;      // csdata, kNoField without one
    short nCustomPaper;                // the public paper id that stands for a custom size
    // The PostScript rules of Orientation, Duplex and booklet, and the PostScript
    // driver's fields of its printer data.
    bool bPostScript;
};

// Paper ids from this one up are the user's custom sizes.
constexpr unsigned int kFirstCustomPaper = 28672;

extern const PluginFeatureMap kPsFeatureMap;
extern const PluginFeatureMap kPclFeatureMap;
