#pragma once
// What the DEVMODE benchmarks share: objects of the three classes ended through their
// Release slot, and a record whose every feature block was written with 0xFF.
#include "devmode/IDevMode.h"
#include "devmode/layouts/DevModePcl.h"
#include "devmode/layouts/DevModePs.h"
#include "devmode/layouts/DevModeUni.h"

#include <memory>
#include <vector>

struct ReleaseObject
{
    void operator()(IDevMode* p) const
    {
        if (p != nullptr)
            p->Release(1);
    }
};
typedef std::unique_ptr<IDevMode, ReleaseObject> Object;

// 0 the own driver, 1 PostScript, 2 PCL.
inline Object NewObject(int nClass, IConfigurator* pConfig, unsigned int bFromRegistry = 0)
{
    if (nClass == 1)
        return Object(new CDevModePs(pConfig, nullptr, bFromRegistry));
    if (nClass == 2)
        return Object(new CDevModePcl(pConfig, nullptr, bFromRegistry));
    return Object(new CDevModeUni(pConfig, nullptr, bFromRegistry));
}

inline void FillEveryBlock(IDevMode* p)
{
    constexpr int kHighestFeature = 215;
    for (int id = 1; id <= kHighestFeature; ++id) {
        unsigned int cb = p->GetFeatureData(static_cast<CapabilityType>(id), nullptr, 0);
        if (cb == 0)
            continue;
        std::vector<unsigned char> block(cb, 0xFF);
        p->SetFeatureData(static_cast<CapabilityType>(id), block.data(), cb);
    }
}
